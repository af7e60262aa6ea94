// dorvane-cli against the test PostgreSQL server: parts numbered from a pool on the server, its
// records read back, and a server that cannot be used refusing the part without a password
// in any message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "store/postgres_store.h"
#include "store/process_identity.h"
#include "store/serial_list.h"
#include "station_cli.h"
#include "support/database_server.h"

namespace station_test {
namespace {

// The password given in every refused connection string; no output may hold it.
constexpr const char* kSecret = "Wr0ng-S3cret";

struct RefusedCase {
  const char* name;
  std::string connection;  // {db} and {folder} filled in
  std::string server;      // as the message names it
  std::string reason;      // a part of the message after the server
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

std::string Filled(std::string text, const std::string& database, const std::string& folder) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{db}", database},
                                   {"{folder}", folder}}) {
    for (std::size_t at; (at = text.find(key)) != std::string::npos;) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

const RefusedCase kRefused[] = {
    {"WrongPasswordInTheUri", "postgresql://locked:Wr0ng-S3cret@/{db}?host={folder}",
     "host={folder} port=5432 dbname={db} user=locked",
     "password authentication failed for user \"locked\""},
    {"WrongPasswordAsAKey", "host={folder} dbname={db} user=locked password=Wr0ng-S3cret",
     "host={folder} port=5432 dbname={db} user=locked",
     "password authentication failed for user \"locked\""},
    {"NoServerThere", "postgres://ann:Wr0ng-S3cret@/{db}?host={folder}/nowhere",
     "host={folder}/nowhere port=5432 dbname={db} user=ann", "No such file or directory"},
    {"NoSuchDatabase", "postgresql://dorvane:Wr0ng-S3cret@/missing_db?host={folder}",
     "host={folder} port=5432 dbname=missing_db user=dorvane",
     "database \"missing_db\" does not exist"},
    {"UnreadableUri", "postgresql://ann:Wr0ng-S3cret%zz@/{db}?host={folder}",
     "(a connection string libpq cannot read)", "invalid percent-encoded token"},
};

class RefusedServer : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedServer, StopsThePartWithStatus6NamingTheServerWithoutThePassword) {
  const RefusedCase& c = GetParam();
  std::string error;
  const std::string database = FreshTestDatabase(error);
  ASSERT_NE(database, "") << error;
  const std::string folder = TestServerFolder();
  StationFolder station;
  // A password is given in a job file readable by its owner only, never on the command line.
  WriteText(station / "db.ini", "station-db = " + Filled(c.connection, database, folder) + "\n");
  ASSERT_EQ(chmod((station / "db.ini").c_str(), 0600), 0);
  cli_test::CliProcess process(
      {"program", "--sim-seed", "seed.txt", "--sim-dump", "dump.txt", "--file", "image.txt",
       "--serial", "100,2,be", "--serial-pool", "p", "--serial-start", "1", "--job", "db.ini"},
      station / "");
  const CliResult result = process.Finish();
  EXPECT_EQ(result.status, 6);
  EXPECT_EQ(result.out, "");
  const std::string prefix = "dorvane-cli: cannot use the station database '" +
                             Filled(c.server, database, folder) + "': ";
  EXPECT_EQ(result.err.rfind(prefix, 0), 0u) << result.err;
  EXPECT_NE(result.err.find(Filled(c.reason, database, folder)), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("S3cret"), std::string::npos) << result.err;
  EXPECT_EQ(ReadText(station / "HidLog.txt"), "<missing>");
  EXPECT_EQ(ReadText(station / "dump.txt"), "<missing>");
}

INSTANTIATE_TEST_SUITE_P(Connections, RefusedServer, testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs dorvane-cli with --station-db `connection`.
CliResult RunWith(const StationFolder& station, std::vector<std::string> arguments,
                  const std::string& connection) {
  arguments.insert(arguments.end(), {"--station-db", connection});
  return cli_test::CliProcess(arguments, station / "").Finish();
}

TEST(DatabaseStation, PartsTakeNumbersFromTheServersPoolAndFailedOnesGiveThemBack) {
  std::string error;
  const std::string database = FreshTestDatabase(error);
  ASSERT_NE(database, "") << error;
  const std::string connection = TestConnection(database);
  StationFolder station;
  const std::vector<std::string> part = {"program",  "--simulate", "--quiet", "--file",
                                         "image.txt", "--serial",  "100,4,dec",
                                         "--serial-pool", "line1", "--serial-start", "500"};
  // The field is in the first request: a write-protected part has it sent, a programmer gone
  // from the start has nothing sent.
  std::vector<std::string> written = part;
  written.push_back("--sim-write-protect");
  std::vector<std::string> unsent = part;
  unsent.insert(unsent.end(), {"--sim-unplug-after", "0"});
  for (const auto& [arguments, status] :
       std::vector<std::pair<std::vector<std::string>, int>>{
           {part, 0}, {written, 1}, {unsent, 4}, {part, 0}, {part, 0}}) {
    const CliResult result = RunWith(station, arguments, connection);
    EXPECT_EQ(result.status, status) << result.err;
  }
  const CliResult serials = RunWith(station, {"serials"}, connection);
  EXPECT_EQ(serials.status, 0) << serials.err;
  EXPECT_EQ(SplitLines(serials.out),
            std::vector<std::string>{"line1: from 500 step 1, no end; next 504; used 3, free "
                                     "again 0, retired 1, pending 0"});
  const CliResult records = RunWith(station, {"records"}, connection);
  ASSERT_EQ(records.status, 0) << records.err;
  std::vector<std::string> lines = SplitLines(records.out);
  ASSERT_EQ(lines.size(), 6u) << records.out;
  std::vector<std::string> results;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = Fields(lines[i]);
    results.push_back(fields[kValue] + " " + fields[kResult]);
  }
  // The number written to the failed part was retired; the one never sent went back and the
  // next part took it.
  EXPECT_EQ(results, (std::vector<std::string>{"500 pass", "501 fail", "502 error", "502 pass",
                                               "503 pass"}));
}

TEST(DatabaseStation, ThePasswordFileIsReadByTheClientLibrary) {
  std::string error;
  const std::string database = FreshTestDatabase(error);
  ASSERT_NE(database, "") << error;
  ASSERT_EQ(TestServerRun("GRANT ALL ON SCHEMA public TO locked", database), "");
  StationFolder station;
  const std::string passwords = station / "pgpass";
  WriteText(passwords, "*:*:*:locked:right-password\n");
  ASSERT_EQ(chmod(passwords.c_str(), 0600), 0);
  const std::string connection =
      "host=" + TestServerFolder() + " user=locked dbname=" + database;
  setenv("PGPASSFILE", passwords.c_str(), 1);
  const CliResult withFile = RunWith(
      station, {"program", "--simulate", "--quiet", "--file", "image.txt", "--serial",
                "100,4,dec", "--serial-pool", "line1", "--serial-start", "1"},
      connection);
  unsetenv("PGPASSFILE");
  EXPECT_EQ(withFile.status, 0) << withFile.err;
  const CliResult without = RunWith(station, {"records"}, connection);
  EXPECT_EQ(without.status, 6);
  EXPECT_NE(without.err.find("password"), std::string::npos) << without.err;
}

// The quality team's role, granted SELECT as the README says, may read the records and the
// pools but take no number. Reading changes nothing: a number a killed station left pending
// stays pending until a station's next part retires it.
TEST(DatabaseStation, ARoleThatMayOnlyReadListsRecordsAndPoolsAndIsRefusedAPart) {
  std::string error;
  const std::string database = FreshTestDatabase(error);
  ASSERT_NE(database, "") << error;
  const std::string connection = TestConnection(database);
  StationFolder station;
  const std::vector<std::string> part = {"program", "--simulate", "--quiet", "--file",
                                         "image.txt", "--serial", "100,4,dec", "--serial-pool",
                                         "line1", "--serial-start", "7"};
  ASSERT_EQ(RunWith(station, part, connection).status, 0);
  WriteText(station / "macs.txt", "02:00:5e:10:00:01\n02:00:5e:10:00:02\n");
  ASSERT_EQ(RunWith(station, {"program", "--simulate", "--quiet", "--file", "image.txt",
                              "--serial", "100,6,bytes", "--serial-pool", "macs",
                              "--serial-list", "macs.txt"},
                    connection)
                .status,
            0);
  {
    std::string server;
    auto store = station::OpenPostgresStore(connection, false, server, error);
    ASSERT_TRUE(store) << error;
    station::Holder gone;
    gone.process = station::ThisProcess();
    gone.process.startTime += 1;  // this pid, but another process: no longer running
    ASSERT_TRUE(store->Reserve("line1", gone, error)) << error;
  }
  const std::string role = "quality_" + std::to_string(getpid());
  ASSERT_EQ(TestServerRun("CREATE ROLE " + role + " LOGIN; GRANT SELECT ON pools, serials, "
                          "records, list_values, schema_version TO " + role,
                          database),
            "");
  const std::string reader = connection + " user=" + role;
  char listCrc[16];
  std::snprintf(listCrc, sizeof listCrc, "0x%08X",
                station::ListCrc({{0x02, 0x00, 0x5E, 0x10, 0x00, 0x01},
                                  {0x02, 0x00, 0x5E, 0x10, 0x00, 0x02}}));
  const std::vector<std::string> pools = {
      "line1: from 7 step 1, no end; next 9; used 1, free again 0, retired 0, pending 1",
      "macs: a list of 2 values, CRC-32 " + std::string(listCrc) +
          "; next 02005E100002 (value 2); used 1, free again 0, retired 0, pending 0"};
  for (int round = 0; round < 2; ++round) {
    const CliResult records = RunWith(station, {"records"}, reader);
    EXPECT_EQ(records.status, 0) << records.err;
    EXPECT_EQ(SplitLines(records.out).size(), 3u) << records.out;
    const CliResult serials = RunWith(station, {"serials"}, reader);
    EXPECT_EQ(serials.status, 0) << serials.err;
    EXPECT_EQ(SplitLines(serials.out), pools);
  }
  const CliResult refused = RunWith(station, part, reader);
  EXPECT_EQ(refused.status, 6);
  EXPECT_NE(refused.err.find("permission denied"), std::string::npos) << refused.err;

  // A station's next part retires the number, with a record that says so.
  ASSERT_EQ(RunWith(station, part, connection).status, 0);
  const CliResult serials = RunWith(station, {"serials", "--pool", "line1"}, reader);
  EXPECT_EQ(SplitLines(serials.out),
            std::vector<std::string>{"line1: from 7 step 1, no end; next 10; used 2, free again "
                                     "0, retired 1, pending 0"});
}

// Four stations, each with its own programmer, program 250 parts each from one pool at once.
// Every tenth part fails first (its programmer is gone before anything is written) and is
// programmed again: its number goes back to the pool and a later part takes it. A sanitizer build, ten times slower,
// runs the same with 25 parts each: it looks for memory and thread faults, not for scale.
TEST(DatabaseStation, FourStationsAtOnceGiveEachPassingPartItsOwnNumber) {
  constexpr int kStations = 4;
#ifdef DORVANE_SANITIZED
  constexpr int kParts = 25;
#else
  constexpr int kParts = 250;
#endif
  constexpr int kFailEvery = 10;
  std::string error;
  const std::string database = FreshTestDatabase(error);
  ASSERT_NE(database, "") << error;
  StationFolder folder;
  const auto loop = [&](int station) {
    const std::string part = std::string("'") + DORVANE_CLI_PATH +
                             "' program --simulate --file image.txt --serial 100,4,dec "
                             "--serial-pool line1 --serial-start 1000 --quiet --station s" +
                             std::to_string(station) + " --log s" + std::to_string(station) +
                             ".log --station-db '" +
                             TestConnection(database) + "' >/dev/null";
    return "(for i in $(seq " + std::to_string(kParts) + "); do if [ $((i % " +
           std::to_string(kFailEvery) + ")) -eq 0 ]; then " + part +
           " --sim-unplug-after 0; [ $? -eq 4 ] || exit 1; fi; " + part +
           " || exit 1; echo $i; done) & p" + std::to_string(station) + "=$!; ";
  };
  std::string script;
  for (int station = 0; station < kStations; ++station) script += loop(station);
  for (int station = 0; station < kStations; ++station) {
    script += "wait $p" + std::to_string(station) + " || exit 1; ";
  }
  // A line per part keeps the run from looking hung while 1,100 parts take their time.
  cli_test::CliProcess process({"-c", script}, folder / "", false, {}, "/bin/sh");
  const CliResult result = process.Finish();
  ASSERT_EQ(result.status, 0) << result.err;

  const CliResult records = RunWith(folder, {"records"}, TestConnection(database));
  ASSERT_EQ(records.status, 0) << records.err;
  std::vector<std::string> lines = SplitLines(records.out);
  ASSERT_FALSE(lines.empty());
  lines.erase(lines.begin());
  std::set<std::string> passed;
  std::vector<std::string> failed;
  std::map<std::string, int> perStation;
  for (const std::string& line : lines) {
    const std::vector<std::string> fields = Fields(line);
    ASSERT_EQ(fields.size(), 25u) << line;
    if (fields[kResult] == "pass") {
      EXPECT_TRUE(passed.insert(fields[kValue]).second) << "given twice: " << line;
      ++perStation[fields[kStation]];
    } else {
      EXPECT_EQ(fields[kResult], "error") << line;
      failed.push_back(fields[kValue]);
    }
  }
  constexpr int kFailures = kStations * (kParts / kFailEvery);
  EXPECT_EQ(passed.size(), static_cast<std::size_t>(kStations * kParts));
  EXPECT_EQ(failed.size(), static_cast<std::size_t>(kFailures));
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kStations * kParts + kFailures));
  for (int station = 0; station < kStations; ++station) {
    EXPECT_EQ(perStation["s" + std::to_string(station)], kParts);
  }
  // A failed part's number was given again, to a part that passed: no gaps.
  for (const std::string& value : failed) EXPECT_EQ(passed.count(value), 1u) << value;
  constexpr int kNumbers = kStations * kParts;  // 1000 to 1000 + kNumbers - 1, all four digits
  EXPECT_EQ(*passed.begin(), "1000");
  EXPECT_EQ(*passed.rbegin(), std::to_string(1000 + kNumbers - 1));
  const CliResult serials = RunWith(folder, {"serials"}, TestConnection(database));
  EXPECT_EQ(SplitLines(serials.out),
            std::vector<std::string>{"line1: from 1000 step 1, no end; next " +
                                     std::to_string(1000 + kNumbers) + "; used " +
                                     std::to_string(kNumbers) +
                                     ", free again 0, retired 0, pending 0"});
}

}  // namespace
}  // namespace station_test
