// What only the PostgreSQL store has: connection strings, passwords kept out of every message,
// and a schema shared by the stations of a line.
#include "store/postgres_store.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "station/record_fields.h"
#include "support/database_server.h"

namespace {

struct Spelling {
  const char* text;
  bool postgres;
};

TEST(PostgresStore, ConnectionStringsAreToldFromFilePaths) {
  const Spelling spellings[] = {
      {"postgresql://ann@db.example/line1", true},
      {"postgres://db.example/line1", true},
      {"host=db.example dbname=line1", true},
      {"dbname=line1", true},
      {"  user=ann host=/run/postgresql", true},
      {"hostaddr=10.0.0.5 user=ann", true},
      {"station.sqlite", false},
      {"/srv/line/station.sqlite", false},
      {"user=ann", true},  // libpq's keyword: never a file named after its words
      {"x=y.sqlite", false},
      {"data/host=a.sqlite", false},
      {"postgresql.sqlite", false},
      {"", false},
  };
  for (const Spelling& s : spellings) {
    EXPECT_EQ(station::IsPostgresConnection(s.text), s.postgres) << s.text;
  }
}

TEST(PostgresStore, EverySpellingOfThePasswordIsMasked) {
  const struct {
    const char* connection;
    const char* secret;
  } cases[] = {
      {"postgresql://ann:S3cr%40t@db.example/line1", "S3cr@t"},
      {"postgresql://ann:S3cr%40t@db.example/line1", "S3cr%40t"},
      {"postgresql://ann@db.example/line1?password=Qu3ry", "Qu3ry"},
      {"host=db.example password=Pl4in dbname=x", "Pl4in"},
      {"host=db.example password='Qu ot3d' dbname=x", "Qu ot3d"},
      // libpq cannot read this one; the password is still known.
      {"postgresql://ann:Br%zzoken@db.example/line1", "Br%zzoken"},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("failed near \"") + c.secret + "\" here";
    const std::string masked = station::WithoutPassword(text, c.connection);
    EXPECT_EQ(masked.find(c.secret), std::string::npos) << c.connection << ": " << masked;
    EXPECT_NE(masked.find("failed near"), std::string::npos) << masked;
  }
}

class PostgresDatabase : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    database_ = FreshTestDatabase(error);
    ASSERT_FALSE(database_.empty()) << error;
  }
  std::string database_;
};

TEST_F(PostgresDatabase, AWrongPasswordFailsNamingTheServerButNeverThePassword) {
  const std::string folder = TestServerFolder();
  // A password that libpq's message could echo: in the user part, percent-encoded, and in
  // the query.
  for (const std::string& connection :
       {"postgresql://locked:Wr0ng-S3cret@/" + database_ + "?host=" + folder,
        "postgresql://locked@/" + database_ + "?host=" + folder + "&password=Wr0ng-S3cret",
        "host=" + folder + " user=locked password=Wr0ng-S3cret dbname=" + database_,
        "postgresql://locked:Wr0ng-S3cret@/" + database_ + "?host=" + folder + "&port=x"}) {
    std::string server;
    std::string error;
    EXPECT_EQ(station::OpenPostgresStore(connection, true, server, error), nullptr);
    EXPECT_NE(error, "") << connection;
    EXPECT_EQ(error.find("S3cret"), std::string::npos) << error;
    EXPECT_EQ(server.find("S3cret"), std::string::npos) << server;
  }
  std::string server;
  std::string error;
  EXPECT_EQ(station::OpenPostgresStore("postgresql://locked:Wr0ng-S3cret@/" + database_ +
                                           "?host=" + folder,
                                       true, server, error),
            nullptr);
  EXPECT_NE(error.find("password authentication failed"), std::string::npos) << error;
  EXPECT_EQ(server, "host=" + folder + " port=5432 dbname=" + database_ + " user=locked");
}

TEST_F(PostgresDatabase, TheRightPasswordFromTheUriOpensTheStore) {
  ASSERT_EQ(TestServerRun("GRANT ALL ON SCHEMA public TO locked", database_), "");
  std::string server;
  std::string error;
  EXPECT_NE(station::OpenPostgresStore("postgresql://locked:right-password@/" + database_ +
                                           "?host=" + TestServerFolder(),
                                       true, server, error),
            nullptr)
      << error;
}

TEST_F(PostgresDatabase, StationsStartingAtOnceCreateTheSchemaOnce) {
  constexpr int kStations = 6;
  std::vector<std::string> errors(kStations);
  std::vector<std::thread> stations;
  for (int i = 0; i < kStations; ++i) {
    stations.emplace_back([&, i] {
      std::string server;
      auto store = station::OpenPostgresStore(TestConnection(database_), true, server, errors[i]);
      if (store && store->EnsureCounterPool({"line1", 1, 1, std::nullopt}, errors[i]) ==
                       station::PoolCheck::Failed) {
        errors[i] += " (pool)";
      }
    });
  }
  for (std::thread& thread : stations) thread.join();
  for (const std::string& error : errors) EXPECT_EQ(error, "");
  EXPECT_EQ(TestServerRun("DO $$ BEGIN IF (SELECT count(*) FROM schema_version) <> 1 OR "
                          "(SELECT version FROM schema_version) <> 3 THEN "
                          "RAISE 'schema_version is not one row of 3'; END IF; END $$",
                          database_),
            "");
}

TEST_F(PostgresDatabase, ReadingAnEmptyDatabaseCreatesNothing) {
  std::string server;
  std::string error;
  EXPECT_EQ(station::OpenPostgresStore(TestConnection(database_), false, server, error), nullptr);
  EXPECT_EQ(error, "holds no station data yet");
  EXPECT_EQ(TestServerRun("DO $$ BEGIN IF to_regclass('schema_version') IS NOT NULL THEN "
                          "RAISE 'created'; END IF; END $$",
                          database_),
            "");
}

TEST_F(PostgresDatabase, ANewerSchemaOrAnotherProgramsTablesAreLeftAlone) {
  std::string server;
  std::string error;
  ASSERT_TRUE(station::OpenPostgresStore(TestConnection(database_), true, server, error))
      << error;
  ASSERT_EQ(TestServerRun("UPDATE schema_version SET version = 4", database_), "");
  EXPECT_EQ(station::OpenPostgresStore(TestConnection(database_), true, server, error), nullptr);
  EXPECT_NE(error.find("newer than this dorvane-cli knows"), std::string::npos) << error;

  std::string other = FreshTestDatabase(error);
  ASSERT_NE(other, "") << error;
  ASSERT_EQ(TestServerRun("CREATE TABLE invoices (id INTEGER)", other), "");
  EXPECT_EQ(station::OpenPostgresStore(TestConnection(other), true, server, error), nullptr);
  EXPECT_NE(error.find("no schema_version table"), std::string::npos) << error;
  EXPECT_EQ(TestServerRun("DO $$ BEGIN IF to_regclass('pools') IS NOT NULL THEN "
                          "RAISE 'created'; END IF; END $$",
                          other),
            "");
}

// The records table a new database gets holds the record's fields in their table's order, of
// their kinds, NULL only where a field may be absent: what the store writes and reads by that
// table.
TEST_F(PostgresDatabase, TheRecordsTableHoldsTheRecordsFieldsInTheirOrder) {
  std::string server;
  std::string error;
  ASSERT_TRUE(station::OpenPostgresStore(TestConnection(database_), true, server, error))
      << error;
  std::string fields;
  for (const station::RecordField& field : station::RecordFields()) {
    if (!fields.empty()) fields += ", ";
    fields += std::string(field.column) +
              (field.kind == station::FieldKind::Text        ? " text"
               : field.kind == station::FieldKind::BigNumber ? " bigint"
                                                             : " integer") +
              (field.nullable ? "" : " NOT NULL");
  }
  EXPECT_EQ(TestServerRun("DO $$ DECLARE found TEXT; BEGIN "
                          "SELECT string_agg(column_name || ' ' || data_type || "
                          "CASE WHEN is_nullable = 'NO' THEN ' NOT NULL' ELSE '' END, ', ' "
                          "ORDER BY ordinal_position) INTO found "
                          "FROM information_schema.columns WHERE table_schema = current_schema() "
                          "AND table_name = 'records' AND column_name <> 'id'; "
                          "IF found IS DISTINCT FROM '" + fields + "' THEN "
                          "RAISE 'records: %', found; END IF; END $$",
                          database_),
            "");
}

// A database as the first schema left it, with a counter pool and a record.
TEST_F(PostgresDatabase, AFirstSchemaDatabaseIsUpgradedInPlaceKeepingItsPoolsAndRecords) {
  ASSERT_EQ(TestServerRun(
                "CREATE TABLE schema_version (version INTEGER NOT NULL);"
                "INSERT INTO schema_version VALUES (1);"
                "CREATE TABLE pools (name TEXT PRIMARY KEY, start_number BIGINT NOT NULL,"
                "  step BIGINT NOT NULL, end_number BIGINT, next_number BIGINT);"
                "CREATE TABLE serials (pool TEXT NOT NULL REFERENCES pools(name),"
                "  number BIGINT NOT NULL,"
                "  state TEXT NOT NULL CHECK (state IN ('pending', 'used', 'free', 'retired')),"
                "  host TEXT NOT NULL, boot TEXT NOT NULL, pid BIGINT NOT NULL,"
                "  pid_start BIGINT NOT NULL, station TEXT NOT NULL, operator TEXT NOT NULL,"
                "  programmer TEXT NOT NULL, operation TEXT NOT NULL, changed TEXT NOT NULL,"
                "  PRIMARY KEY (pool, number));"
                "CREATE TABLE records (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
                "  time TEXT NOT NULL, station TEXT NOT NULL, operator TEXT NOT NULL,"
                "  programmer TEXT NOT NULL, port TEXT NOT NULL, operation TEXT NOT NULL,"
                "  image TEXT NOT NULL, image_crc BIGINT, range_first INTEGER,"
                "  range_last INTEGER, pool TEXT NOT NULL, value TEXT NOT NULL,"
                "  result TEXT NOT NULL, reason TEXT NOT NULL, first_mismatch INTEGER,"
                "  mismatches INTEGER NOT NULL, duration_ms BIGINT NOT NULL,"
                "  version TEXT NOT NULL);"
                "INSERT INTO pools VALUES ('line1', 1000, 1, NULL, 1002);"
                "INSERT INTO serials VALUES"
                "  ('line1', 1000, 'used', 'h', 'b', 1, 1, 's', 'o', 'sim:0', 'program', 't'),"
                "  ('line1', 1001, 'free', 'h', 'b', 1, 1, 's', 'o', 'sim:0', 'program', 't');"
                "INSERT INTO records (time, station, operator, programmer, port, operation,"
                "  image, pool, value, result, reason, mismatches, duration_ms, version) VALUES"
                "  ('2026-05-01T08:00:00.000Z', 's', 'o', 'sim:0', '', 'program', 'a.hex',"
                "   'line1', '1000', 'pass', '', 0, 40, '0.1.0');",
                database_),
            "");
  std::string server;
  std::string error;
  auto store = station::OpenPostgresStore(TestConnection(database_), true, server, error);
  ASSERT_TRUE(store) << error;
  std::vector<station::PoolSummary> pools;
  ASSERT_TRUE(store->Pools(std::nullopt, pools, error)) << error;
  ASSERT_EQ(pools.size(), 1u);
  EXPECT_EQ(pools[0].pool, (station::CounterPool{"line1", 1000, 1, std::nullopt}));
  EXPECT_EQ(pools[0].list, std::nullopt);
  EXPECT_EQ(pools[0].next, 1001u);
  EXPECT_EQ(pools[0].used, 1);
  std::vector<station::PartRecord> records;
  ASSERT_TRUE(store->Records("", records, error)) << error;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].value, "1000");
  EXPECT_EQ(store->EnsureListPool("macs", {7, 1}, {{0x02}}, error), station::PoolCheck::Created)
      << error;
  EXPECT_EQ(TestServerRun("DO $$ BEGIN IF (SELECT version FROM schema_version) <> 3 THEN "
                          "RAISE 'not upgraded'; END IF; END $$",
                          database_),
            "");
}

}  // namespace
