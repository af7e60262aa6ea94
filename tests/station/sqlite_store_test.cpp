// What only the SQLite file has: its permissions, and the files it refuses before writing.
#include "store/sqlite_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "station/record_fields.h"
#include "support/temp_folder.h"

namespace {

int Mode(const std::string& path) {
  struct stat info{};
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 0777);
}

// Runs SQL on the file as another program would.
void Execute(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << message;
  sqlite3_free(message);
  sqlite3_close(db);
}

TEST(SqliteStore, ANewFileIsTheUsersAloneAndInWriteAheadMode) {
  TempFolder folder;
  const std::string path = folder / "station.sqlite";
  const mode_t old = umask(0);
  std::string error;
  auto store = station::OpenSqliteStore(path, true, error);
  umask(old);
  ASSERT_TRUE(store) << error;
  EXPECT_EQ(Mode(path), 0600);
  station::CounterPool pool{"p", 1, 1, std::nullopt};
  ASSERT_EQ(store->EnsureCounterPool(pool, error), station::PoolCheck::Created) << error;
  EXPECT_EQ(Mode(path + "-wal"), 0600);
}

// The ports of a station open its new file at the same moment; each must get it, although
// only one can switch it to the write-ahead log.
TEST(SqliteStore, HandlesOpeningANewFileAtOnceAllGetIt) {
  TempFolder folder;
  constexpr int kRounds = 20;
  constexpr int kHandles = 6;
  for (int round = 0; round < kRounds; ++round) {
    const std::string path = folder / ("station-" + std::to_string(round) + ".sqlite");
    std::atomic<int> ready{0};
    std::vector<std::string> errors(kHandles);
    std::vector<std::thread> threads;
    for (int i = 0; i < kHandles; ++i) {
      threads.emplace_back([&, i] {
        ++ready;
        while (ready.load() < kHandles) std::this_thread::yield();
        std::string error;
        if (!station::OpenSqliteStore(path, true, error)) errors[i] = error.empty() ? "?" : error;
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kHandles; ++i) EXPECT_EQ(errors[i], "") << "round " << round;
  }
}

TEST(SqliteStore, AMissingFileIsCreatedOnlyWhenAsked) {
  TempFolder folder;
  std::string error;
  EXPECT_FALSE(station::OpenSqliteStore(folder / "none.sqlite", false, error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_EQ(folder.Names(), std::set<std::string>{});
}

struct RefusedCase {
  const char* name;
  std::string contents;  // SQL run on a new file, or the file's bytes when it starts with '!'
  std::string error;     // the start of the reason
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class SqliteRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(SqliteRefused, TheFileIsLeftAsItWas) {
  TempFolder folder;
  const std::string path = folder / "station.sqlite";
  const RefusedCase& c = GetParam();
  if (c.contents.front() == '!') {
    WriteText(path, c.contents.substr(1));
  } else {
    Execute(path, c.contents);
  }
  const std::string before = ReadText(path);
  std::string error;
  EXPECT_FALSE(station::OpenSqliteStore(path, true, error));
  EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
  EXPECT_EQ(ReadText(path), before);
  EXPECT_EQ(folder.Names(), std::set<std::string>{"station.sqlite"});
}

INSTANTIATE_TEST_SUITE_P(
    Files, SqliteRefused,
    testing::Values(
        RefusedCase{"NewerSchema",
                    "CREATE TABLE schema_version (version INTEGER NOT NULL);"
                    "INSERT INTO schema_version VALUES (4);",
                    "has schema version 4, newer than this dorvane-cli knows (3)"},
        RefusedCase{"AnotherProgramsDatabase", "CREATE TABLE parts (id INTEGER);",
                    "holds no station data"},
        RefusedCase{"NotADatabase", "!serial,result\n1000,pass\n" + std::string(600, 'x'),
                    "file is not a database"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(SqliteStore, AnEmptyStoreIsUpgradedToTheCurrentSchema) {
  TempFolder folder;
  const std::string path = folder / "station.sqlite";
  std::string error;
  ASSERT_TRUE(station::OpenSqliteStore(path, true, error)) << error;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT version FROM schema_version", -1, &statement, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), station::SQLITE_SCHEMA_VERSION);
  EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  // Opening it again changes nothing.
  ASSERT_TRUE(station::OpenSqliteStore(path, false, error)) << error;
}

// The records table a new file gets holds the record's fields in their table's order, of their
// kinds, NULL only where a field may be absent: what the store writes and reads by that table.
TEST(SqliteStore, TheRecordsTableHoldsTheRecordsFieldsInTheirOrder) {
  TempFolder folder;
  const std::string path = folder / "station.sqlite";
  std::string error;
  ASSERT_TRUE(station::OpenSqliteStore(path, true, error)) << error;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name, type, \"notnull\" FROM pragma_table_info('records') "
                                   "WHERE name <> 'id' ORDER BY cid",
                               -1, &statement, nullptr),
            SQLITE_OK);
  std::vector<std::string> columns;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    columns.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) +
                      " " + reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)) +
                      (sqlite3_column_int(statement, 2) != 0 ? " NOT NULL" : ""));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  std::vector<std::string> fields;
  for (const station::RecordField& field : station::RecordFields()) {
    fields.push_back(std::string(field.column) +
                     (field.kind == station::FieldKind::Text ? " TEXT" : " INTEGER") +
                     (field.nullable ? "" : " NOT NULL"));
  }
  EXPECT_EQ(columns, fields);
}

// A store as the first schema left it: a counter pool with numbers in each state, and records.
const char* const kFirstSchemaStore =
    "CREATE TABLE schema_version (version INTEGER NOT NULL);"
    "INSERT INTO schema_version VALUES (1);"
    "CREATE TABLE pools ("
    "  name TEXT PRIMARY KEY, start_number INTEGER NOT NULL, step INTEGER NOT NULL,"
    "  end_number INTEGER, next_number INTEGER);"
    "CREATE TABLE serials ("
    "  pool TEXT NOT NULL REFERENCES pools(name), number INTEGER NOT NULL,"
    "  state TEXT NOT NULL CHECK (state IN ('pending', 'used', 'free', 'retired')),"
    "  host TEXT NOT NULL, boot TEXT NOT NULL, pid INTEGER NOT NULL, pid_start INTEGER NOT NULL,"
    "  station TEXT NOT NULL, operator TEXT NOT NULL, programmer TEXT NOT NULL,"
    "  operation TEXT NOT NULL, changed TEXT NOT NULL, PRIMARY KEY (pool, number));"
    "CREATE INDEX serials_state ON serials(state, pool, number);"
    "CREATE TABLE records ("
    "  id INTEGER PRIMARY KEY, time TEXT NOT NULL, station TEXT NOT NULL,"
    "  operator TEXT NOT NULL, programmer TEXT NOT NULL, port TEXT NOT NULL,"
    "  operation TEXT NOT NULL, image TEXT NOT NULL, image_crc INTEGER, range_first INTEGER,"
    "  range_last INTEGER, pool TEXT NOT NULL, value TEXT NOT NULL, result TEXT NOT NULL,"
    "  reason TEXT NOT NULL, first_mismatch INTEGER, mismatches INTEGER NOT NULL,"
    "  duration_ms INTEGER NOT NULL, version TEXT NOT NULL);"
    "CREATE INDEX records_time ON records(time);"
    "INSERT INTO pools VALUES ('line1', 1000, 10, 2000, 1050);"
    "INSERT INTO serials VALUES "
    "  ('line1', 1000, 'used', 'h', 'b', 1, 1, 's', 'o', 'sim:0', 'program', 't'),"
    "  ('line1', 1010, 'used', 'h', 'b', 1, 1, 's', 'o', 'sim:0', 'program', 't'),"
    "  ('line1', 1020, 'retired', 'h', 'b', 1, 1, 's', 'o', 'sim:0', 'program', 't'),"
    "  ('line1', 1030, 'free', 'h', 'b', 1, 1, 's', 'o', 'sim:0', 'program', 't'),"
    "  ('line1', 1040, 'pending', 'other-host', 'b', 1, 1, 's', 'o', 'sim:0', 'program', 't');"
    "INSERT INTO records (time, station, operator, programmer, port, operation, image,"
    "  image_crc, range_first, range_last, pool, value, result, reason, first_mismatch,"
    "  mismatches, duration_ms, version) VALUES"
    "  ('2026-05-01T08:00:00.000Z', 's', 'o', 'sim:0', '', 'program', 'a.hex', 1, 0, 1023,"
    "   'line1', '1000', 'pass', '', NULL, 0, 40, '0.1.0'),"
    "  ('2026-05-01T08:01:00.000Z', 's', 'o', 'sim:0', '', 'program', 'a.hex', 1, 0, 1023,"
    "   'line1', '1030', 'fail', 'Program EEPROM Failed!', 16, 2, 41, '0.1.0');";

TEST(SqliteStore, AFirstSchemaStoreIsUpgradedInPlaceKeepingItsPoolsNumbersAndRecords) {
  TempFolder folder;
  const std::string path = folder / "station.sqlite";
  Execute(path, kFirstSchemaStore);
  std::string error;
  auto store = station::OpenSqliteStore(path, false, error);
  ASSERT_TRUE(store) << error;

  station::CounterPool pool;
  ASSERT_EQ(store->FindCounterPool("line1", pool, error), station::PoolCheck::Same) << error;
  EXPECT_EQ(pool, (station::CounterPool{"line1", 1000, 10, 2000}));
  std::vector<station::PoolSummary> pools;
  ASSERT_TRUE(store->Pools(std::nullopt, pools, error)) << error;
  ASSERT_EQ(pools.size(), 1u);
  EXPECT_EQ(pools[0].list, std::nullopt);
  EXPECT_EQ(pools[0].next, 1030u);
  EXPECT_EQ(std::vector<int>({pools[0].used, pools[0].freeAgain, pools[0].retired,
                              pools[0].pending}),
            std::vector<int>({2, 1, 1, 1}));
  std::vector<station::PartRecord> records;
  ASSERT_TRUE(store->Records("", records, error)) << error;
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].value, "1030");
  EXPECT_EQ(records[1].reason, "Program EEPROM Failed!");
  EXPECT_EQ(records[1].firstMismatch, 16);

  // The counter goes on where it was, and list pools can be made beside it.
  station::Holder holder;
  holder.process = {"h", "b", 1, 1};
  const auto first = store->Reserve("line1", holder, error);
  const auto second = store->Reserve("line1", holder, error);
  ASSERT_TRUE(first && second) << error;
  EXPECT_EQ(first->number, 1030u);
  EXPECT_EQ(second->number, 1050u);
  const station::ListIdentity list{1, 1};
  EXPECT_EQ(store->EnsureListPool("macs", list, {{0x02, 0x00}}, error),
            station::PoolCheck::Created)
      << error;
  store.reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT group_concat(version) FROM schema_version", -1,
                               &statement, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))),
            std::to_string(station::SQLITE_SCHEMA_VERSION));
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

// Opened to be read (records, serials), a store is never written: an older schema is refused
// as it is, and a write to a current one fails.
TEST(SqliteStore, OpenedToReadNothingIsWritten) {
  TempFolder folder;
  const std::string first = folder / "first.sqlite";
  Execute(first, kFirstSchemaStore);
  const std::string before = ReadText(first);
  std::string error;
  EXPECT_FALSE(station::OpenSqliteStore(first, false, error, station::StoreAccess::ReadOnly));
  EXPECT_EQ(error, "has schema version 1, older than this dorvane-cli's (3); the next part "
                   "programmed with it upgrades it");
  EXPECT_EQ(ReadText(first), before);

  const std::string path = folder / "station.sqlite";
  {
    auto store = station::OpenSqliteStore(path, true, error);
    ASSERT_TRUE(store) << error;
    ASSERT_EQ(store->EnsureCounterPool({"line1", 1, 1, std::nullopt}, error),
              station::PoolCheck::Created)
        << error;
  }
  const std::string current = ReadText(path);
  auto store = station::OpenSqliteStore(path, false, error, station::StoreAccess::ReadOnly);
  ASSERT_TRUE(store) << error;
  std::vector<station::PoolSummary> pools;
  ASSERT_TRUE(store->Pools(std::nullopt, pools, error)) << error;
  ASSERT_EQ(pools.size(), 1u);
  EXPECT_EQ(pools[0].next, 1u);
  EXPECT_FALSE(store->Reserve("line1", station::Holder{}, error));
  EXPECT_NE(error.find("readonly"), std::string::npos) << error;
  store.reset();
  EXPECT_EQ(ReadText(path), current);
}

}  // namespace
