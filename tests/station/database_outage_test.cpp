// dorvane-cli when the PostgreSQL server goes away: a connection lost after the part was
// written keeps the part's record in the station's spool until the next start sends it; a
// server that is down refuses new parts; a number another host left pending past its lease is
// retired by the next part of its pool.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "station_cli.h"
#include "support/database_server.h"

namespace station_test {
namespace {

// A server of the test's own, which the test stops and starts again; stopped at the end.
class OwnServer {
 public:
  explicit OwnServer(std::string folder) : folder_(std::move(folder)) {}
  ~OwnServer() { Stop(); }
  OwnServer(const OwnServer&) = delete;
  OwnServer& operator=(const OwnServer&) = delete;

  bool Start() { return Script("start-own") == 0; }
  bool Stop() { return Script("stop-own") == 0; }
  // With a password the server never asks for: no message may show it.
  std::string Connection() const {
    return "host=" + folder_ + " user=dorvane dbname=postgres password=Wr0ng-S3cret";
  }
  std::string Server() const {
    return "host=" + folder_ + " port=5432 dbname=postgres user=dorvane";
  }

 private:
  int Script(const char* action) const {
    const std::string command = std::string("'") + DORVANE_DATABASE_SCRIPT + "' " + action +
                                " '" + DORVANE_TEST_DB_STATE + "' '" + folder_ + "'";
    return std::system(command.c_str());
  }
  std::string folder_;
};

// Runs `sql` on `connection`; the first field of its first row, or the server's message.
std::string Query(const std::string& connection, const std::string& sql) {
  PGconn* db = PQconnectdb(connection.c_str());
  std::string answer;
  if (PQstatus(db) != CONNECTION_OK) {
    answer = PQerrorMessage(db);
  } else {
    PGresult* result = PQexec(db, sql.c_str());
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0) {
      answer = PQgetvalue(result, 0, 0);
    } else if (PQresultStatus(result) != PGRES_TUPLES_OK) {
      answer = PQresultErrorMessage(result);
    }
    PQclear(result);
  }
  PQfinish(db);
  return answer;
}

// The words naming the store: `connection`, or "--job=FILE" for one whose string holds a
// password, which a job file gives.
std::vector<std::string> StoreWords(const std::string& connection) {
  if (connection.starts_with("--job=")) return {connection};
  return {"--station-db", connection};
}

std::vector<std::string> Part(const std::string& dump, const std::string& connection) {
  std::vector<std::string> words{"program", "--sim-seed", "seed.txt", "--sim-dump", dump,
                                 "--file", "image.txt", "--serial", "100,4,dec",
                                 "--serial-pool", "line1", "--serial-start", "1"};
  for (const std::string& word : StoreWords(connection)) words.push_back(word);
  return words;
}

std::vector<std::string> StoreCommand(const char* command, const std::string& connection) {
  std::vector<std::string> words{command};
  for (const std::string& word : StoreWords(connection)) words.push_back(word);
  return words;
}

// A part whose pass takes a while: its number is reserved when its progress first shows.
std::vector<std::string> SlowPart(const std::string& dump, const std::string& connection) {
  std::vector<std::string> arguments = Part(dump, connection);
  arguments.insert(arguments.end(), {"--progress", "--sim-write-ms", "150"});
  return arguments;
}

// The entries waiting in the station's spool, whatever store they are for.
std::vector<std::filesystem::path> SpoolEntries(const StationFolder& station) {
  std::vector<std::filesystem::path> entries;
  const std::filesystem::path spool = station / "home/.local/share/dorvane/spool";
  if (!std::filesystem::exists(spool)) return entries;
  for (const auto& store : std::filesystem::directory_iterator(spool)) {
    for (const auto& entry : std::filesystem::directory_iterator(store.path())) {
      if (entry.path().extension() == ".entry") entries.push_back(entry.path());
    }
  }
  return entries;
}

CliResult RunIn(const StationFolder& station, const std::vector<std::string>& arguments) {
  return cli_test::CliProcess(arguments, station / "").Finish();
}

std::string ValuesAndResults(const std::string& csv) {
  std::string text;
  const std::vector<std::string> lines = SplitLines(csv);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = Fields(lines[i]);
    text += fields[kValue] + " " + fields[kResult] + "; ";
  }
  return text;
}

TEST(DatabaseOutage, AServerStoppedBetweenPartsRefusesThemAndTheNumbersGoOnAfterItsRestart) {
  StationFolder station;
  OwnServer server(station / "server");
  ASSERT_TRUE(server.Start());
  WriteText(station / "db.ini", "station-db = " + server.Connection() + "\n");
  ASSERT_EQ(chmod((station / "db.ini").c_str(), 0600), 0);
  const std::string connection = "--job=db.ini";
  const CliResult first = RunIn(station, Part("dump1.txt", connection));
  ASSERT_EQ(first.status, 0) << first.err;

  // The server goes away during the second part, after its number was reserved.
  cli_test::CliProcess second(SlowPart("dump2.txt", connection), station / "");
  ASSERT_TRUE(second.WaitForError("Program EEPROM "));
  ASSERT_TRUE(server.Stop());
  const CliResult cut = second.Finish();
  EXPECT_EQ(cut.status, 0) << "the part's verdict stands: " << cut.err;
  EXPECT_NE(cut.err.find("cannot store the part's record in '" + server.Server() + "'"),
            std::string::npos) << cut.err;
  EXPECT_NE(cut.err.find("is sent before the next part starts"), std::string::npos) << cut.err;
  const std::vector<std::filesystem::path> entries = SpoolEntries(station);
  ASSERT_EQ(entries.size(), 1u);
  struct stat info{};
  ASSERT_EQ(stat(entries[0].c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(entries[0].parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // Meanwhile a part is refused before anything is written, and records says what waits.
  const CliResult refused = RunIn(station, Part("dump3.txt", connection));
  EXPECT_EQ(refused.status, 6);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err.rfind("dorvane-cli: cannot use the station database '" + server.Server() +
                                  "': ",
                              0),
            0u)
      << refused.err;
  EXPECT_NE(refused.err.find("1 part record in the spool"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find("S3cret"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadText(station / "dump3.txt"), "<missing>");
  const CliResult unread = RunIn(station, StoreCommand("records", connection));
  EXPECT_EQ(unread.status, 6);
  EXPECT_NE(unread.err.find("1 part record in the spool"), std::string::npos) << unread.err;

  // After the restart the spooled record arrives first; the numbers go on without a gap.
  ASSERT_TRUE(server.Start());
  const CliResult next = RunIn(station, Part("dump4.txt", connection));
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_NE(next.err.find("waited in the spool and is stored now"), std::string::npos) << next.err;
  EXPECT_EQ(SpoolEntries(station).size(), 0u);
  const CliResult records = RunIn(station, StoreCommand("records", connection));
  EXPECT_EQ(ValuesAndResults(records.out), "1 pass; 2 pass; 3 pass; ") << records.err;
  const CliResult serials = RunIn(station, StoreCommand("serials", connection));
  EXPECT_EQ(serials.out, "line1: from 1 step 1, no end; next 4; used 3, free again 0, retired 0, "
                         "pending 0\n");
}

// Eight parts started together, which all end while the server is down: each record waits in
// an entry of its own, as many entries as parts were told so, and all arrive after the restart.
TEST(DatabaseOutage, PartsEndingTogetherEachKeepAnEntryInTheSpool) {
  StationFolder station;
  OwnServer server(station / "server");
  ASSERT_TRUE(server.Start());
  const std::string connection = server.Connection();
  WriteText(station / "db.ini", "station-db = " + connection + "\n");
  ASSERT_EQ(chmod((station / "db.ini").c_str(), 0600), 0);
  const std::string job = "--job=db.ini";
  cli_test::CliProcess line({"program", "--file", "image.txt", "--all", "--wait", "--sim-count",
                             "8", "--sim-parts", "1", "--sim-write-ms", "400", "--serial",
                             "100,4,dec", "--serial-pool", "line1", "--serial-start", "1", job},
                            station / "");
  ASSERT_TRUE(line.Started());
  // Every part has its number before the server goes.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Query(connection, "SELECT count(*) FROM serials WHERE state = 'pending'") != "8" &&
         std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(Query(connection, "SELECT count(*) FROM serials WHERE state = 'pending'"), "8");
  ASSERT_TRUE(server.Stop());
  const CliResult cut = line.Finish();
  EXPECT_EQ(cut.status, 0) << cut.err;

  std::set<std::string> told;
  const std::string waits = "the part's record waits in '";
  for (std::size_t at = cut.err.find(waits); at != std::string::npos;
       at = cut.err.find(waits, at + 1)) {
    const std::size_t start = at + waits.size();
    told.insert(cut.err.substr(start, cut.err.find('\'', start) - start));
  }
  EXPECT_EQ(told.size(), 8u) << cut.err;
  std::set<std::string> onDisk;
  for (const auto& entry : SpoolEntries(station)) onDisk.insert(entry.string());
  EXPECT_EQ(onDisk, told);

  ASSERT_TRUE(server.Start());
  const CliResult next = RunIn(station, Part("dump9.txt", job));
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(SpoolEntries(station).size(), 0u);
  const CliResult serials = RunIn(station, StoreCommand("serials", job));
  EXPECT_EQ(serials.out, "line1: from 1 step 1, no end; next 10; used 9, free again 0, retired 0, "
                         "pending 0\n") << serials.err;
}

struct CutCase {
  const char* name;
  bool spoolBlocked;  // a file where the spool's folder would be
  int status;
  const char* told;
  const char* numberAfter;  // the spooled part's number once the next part has started
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

const CutCase kCuts[] = {
    {"TheRecordWaitsInTheSpool", false, 0, "is sent before the next part starts", "used"},
    {"NoSpoolEither", true, 5, "the record of this part is lost", "retired"},
};

// Ends every other connection to the database, as a lost network would.
void CutConnections(const std::string& database) {
  EXPECT_EQ(TestServerRun("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                          "datname = current_database() AND pid <> pg_backend_pid()",
                          database),
            "");
}

class ConnectionCut : public testing::TestWithParam<CutCase> {};

TEST_P(ConnectionCut, AfterThePartWasWritten) {
  const CutCase& c = GetParam();
  std::string error;
  const std::string database = FreshTestDatabase(error);
  ASSERT_NE(database, "") << error;
  const std::string connection = TestConnection(database);
  StationFolder station;
  if (c.spoolBlocked) {
    std::filesystem::create_directories(station / "home/.local/share/dorvane");
    WriteText(station / "home/.local/share/dorvane/spool", "in the way\n");
  }
  cli_test::CliProcess part(SlowPart("dump1.txt", connection), station / "");
  ASSERT_TRUE(part.WaitForError("Program EEPROM "));
  CutConnections(database);
  const CliResult cut = part.Finish();
  EXPECT_EQ(cut.status, c.status) << cut.err;
  EXPECT_NE(cut.err.find(c.told), std::string::npos) << cut.err;
  EXPECT_NE(cut.out.find("Program EEPROM succeeds!"), std::string::npos) << cut.out;
  // Until the next start the number stays reserved.
  EXPECT_EQ(Query(connection, "SELECT string_agg(number || ' ' || state, ',') FROM serials"),
            "1 pending");
  EXPECT_EQ(Query(connection, "SELECT count(*) FROM records"), "0");

  const CliResult next = RunIn(station, Part("dump2.txt", connection));
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(Query(connection, "SELECT string_agg(number || ' ' || state, ',' ORDER BY number) "
                              "FROM serials"),
            std::string("1 ") + c.numberAfter + ",2 used");
  const CliResult records = RunIn(station, StoreCommand("records", connection));
  EXPECT_EQ(ValuesAndResults(records.out),
            c.spoolBlocked ? "1 error; 2 pass; " : "1 pass; 2 pass; ") << records.err;
}

INSTANTIATE_TEST_SUITE_P(Spool, ConnectionCut, testing::ValuesIn(kCuts),
                         [](const auto& info) { return std::string(info.param.name); });

// An entry that cannot be sent holds the line: no part starts, and records says what waits.
TEST(DatabaseOutage, ASpooledRecordThatCannotBeSentRefusesTheNextPart) {
  std::string error;
  const std::string database = FreshTestDatabase(error);
  ASSERT_NE(database, "") << error;
  const std::string connection = TestConnection(database);
  StationFolder station;
  cli_test::CliProcess part(SlowPart("dump1.txt", connection), station / "");
  ASSERT_TRUE(part.WaitForError("Program EEPROM "));
  CutConnections(database);
  ASSERT_EQ(part.Finish().status, 0);
  const std::vector<std::filesystem::path> entries = SpoolEntries(station);
  ASSERT_EQ(entries.size(), 1u);
  const std::string whole = ReadText(entries[0]);
  WriteText(entries[0], whole.substr(0, whole.size() / 2));

  const CliResult refused = RunIn(station, Part("dump2.txt", connection));
  EXPECT_EQ(refused.status, 6);
  EXPECT_NE(refused.err.find("cannot send the spooled record '" + entries[0].string() + "'"),
            std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("no part starts until they are sent"), std::string::npos)
      << refused.err;
  EXPECT_EQ(ReadText(station / "dump2.txt"), "<missing>");
  const CliResult records = RunIn(station, StoreCommand("records", connection));
  EXPECT_EQ(records.status, 0) << records.err;
  EXPECT_NE(records.err.find("1 part record in the spool"), std::string::npos) << records.err;
  // The spooled part's number is left pending, not retired as abandoned.
  EXPECT_EQ(Query(connection, "SELECT string_agg(number || ' ' || state, ',') FROM serials"),
            "1 pending");

  WriteText(entries[0], whole);
  EXPECT_EQ(RunIn(station, Part("dump2.txt", connection)).status, 0);
  EXPECT_EQ(Query(connection, "SELECT string_agg(number || ' ' || state, ',' ORDER BY number) "
                              "FROM serials"),
            "1 used,2 used");
}

// Another host's station reserved a number and was never heard of again.
TEST(DatabaseLease, ANumberOfAnotherHostPendingPastTheLeaseIsRetiredByTheNextPart) {
  std::string error;
  const std::string database = FreshTestDatabase(error);
  ASSERT_NE(database, "") << error;
  const std::string connection = TestConnection(database);
  StationFolder station;
  ASSERT_EQ(RunIn(station, Part("dump1.txt", connection)).status, 0);
  ASSERT_EQ(TestServerRun("INSERT INTO serials VALUES ('line1', 2, 'pending', 'far-station', "
                          "'b', 4242, 1, 's9', 'bob', '/dev/hidraw9', 'program', "
                          "'2000-01-01T00:00:00.000Z'); UPDATE pools SET next_number = 3",
                          database),
            "");
  std::vector<std::string> part = Part("dump2.txt", connection);
  part.insert(part.end(), {"--lease", "60", "--records", "parts.csv"});
  const CliResult next = cli_test::CliProcess(part, station / "").Finish();
  EXPECT_EQ(next.status, 0) << next.err;
  const std::string told = "number 2 of the pool 'line1' retired: held pending by process 4242 on "
                           "far-station longer than the lease of 60 s";
  EXPECT_NE(next.err.find(told), std::string::npos) << next.err;
  EXPECT_NE(ReadText(station / "parts.csv").find(told), std::string::npos);
  EXPECT_EQ(Query(connection, "SELECT string_agg(number || ' ' || state, ',' ORDER BY number) "
                              "FROM serials"),
            "1 used,2 retired,3 used");
  EXPECT_EQ(Query(connection, "SELECT station || ' ' || result FROM records WHERE value = '2'"),
            "s9 error");
}

}  // namespace
}  // namespace station_test
