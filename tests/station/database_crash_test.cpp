// A station on PostgreSQL killed with SIGKILL at random moments of its part while another
// station of the line programs on: no number is given to two parts that passed, every number a
// killed part may carry is retired with a record saying so (or used, when its record was
// stored before the kill), and nothing is left pending. DORVANE_CRASH_SEED replays a run.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "station_cli.h"
#include "support/database_server.h"

namespace station_test {
namespace {

#ifdef DORVANE_SANITIZED
constexpr int kTrials = 8;
#else
constexpr int kTrials = 30;
#endif

// Every row of `sql`'s answer, its fields joined by spaces.
std::vector<std::string> Rows(const std::string& connection, const std::string& sql) {
  std::vector<std::string> rows;
  PGconn* db = PQconnectdb(connection.c_str());
  PGresult* result = PQexec(db, sql.c_str());
  EXPECT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << PQerrorMessage(db);
  for (int row = 0; row < PQntuples(result); ++row) {
    std::string text;
    for (int column = 0; column < PQnfields(result); ++column) {
      text += (column > 0 ? " " : "") + std::string(PQgetvalue(result, row, column));
    }
    rows.push_back(text);
  }
  PQclear(result);
  PQfinish(db);
  return rows;
}

std::vector<std::string> Part(const std::string& connection) {
  return {"program", "--sim-seed", "seed.txt", "--file", "image.txt", "--serial", "010,4,be",
          "--serial-pool", "crash", "--serial-start", "1", "--station", "killed", "--log",
          "killed.log", "--station-db", connection, "--sim-write-ms", "5", "--progress"};
}

// How far a killed part got, by what it had told.
enum class Phase { BeforeItsNumber, BeforeThePass, DuringThePass, AfterTheVerdict, Completed };

TEST(DatabaseCrash, KilledStationsNeverGiveANumberTwiceNorLeaveOnePending) {
  const char* seedText = std::getenv("DORVANE_CRASH_SEED");
  const unsigned seed = seedText != nullptr
                            ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10))
                            : std::random_device{}();
  std::printf("database crash trials: DORVANE_CRASH_SEED=%u replays this run\n", seed);
  std::mt19937 random(seed);
  std::string error;
  const std::string database = FreshTestDatabase(error);
  ASSERT_NE(database, "") << error;
  const std::string connection = TestConnection(database);
  StationFolder folder(0x000, 0x0FF);
  const auto started = std::chrono::steady_clock::now();

  // The other station programs on until the trials are over.
  const std::string other = std::string("'") + DORVANE_CLI_PATH +
                            "' program --simulate --file image.txt --serial 010,4,be "
                            "--serial-pool crash --serial-start 1 --quiet --station other "
                            "--log other.log --station-db '" +
                            connection + "'";
  cli_test::CliProcess line({"-c", "n=0; while [ ! -f stop ]; do " + other +
                                       " || exit 1; n=$((n+1)); done; echo $n"},
                            folder / "", false, {}, "/bin/sh");
  ASSERT_TRUE(line.Started());

  // One part to its end, while the other station programs, tells how long a part takes here;
  // the kills fall within that time.
  const auto firstStarted = std::chrono::steady_clock::now();
  const CliResult first = cli_test::RunCli(Part(connection), folder / "");
  ASSERT_EQ(first.status, 0) << first.err;
  const auto partTime = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - firstStarted);
  std::uniform_int_distribution<long> moment(0, std::max<long>(partTime.count(), 1000));

  static const std::regex kSerial("Serial (\\d+) from the pool");
  std::map<Phase, int> phases;
  std::map<std::string, Phase> killed;  // the number a part printed, and how far it got
  for (int i = 0; i < kTrials; ++i) {
    cli_test::CliProcess process(Part(connection), folder / "");
    ASSERT_TRUE(process.Started());
    usleep(static_cast<useconds_t>(moment(random)));
    process.Signal(SIGKILL);
    const CliResult result = process.Finish();
    std::smatch match;
    const bool numbered = std::regex_search(result.out, match, kSerial);
    Phase phase = numbered ? Phase::BeforeThePass : Phase::BeforeItsNumber;
    if (result.signal == 0) {
      EXPECT_EQ(result.status, 0) << result.err;
      phase = Phase::Completed;
    } else if (result.out.find("Program EEPROM succeeds!") != std::string::npos) {
      phase = Phase::AfterTheVerdict;
    } else if (result.err.find("Program EEPROM ") != std::string::npos) {
      phase = Phase::DuringThePass;
    }
    ++phases[phase];
    if (numbered) {
      EXPECT_TRUE(killed.emplace(match[1], phase).second) << "number " << match[1] << " twice";
    }
  }
  WriteText(folder / "stop", "");
  const CliResult otherLine = line.Finish();
  EXPECT_EQ(otherLine.status, 0) << "the other station stopped: " << otherLine.err;
  // The killed station started again: what its killed runs left pending is retired.
  const CliResult restarted = cli_test::RunCli(Part(connection), folder / "");
  EXPECT_EQ(restarted.status, 0) << restarted.err;

  EXPECT_EQ(Rows(connection, "SELECT count(*) FROM serials WHERE state NOT IN ('used', 'retired')"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(Rows(connection, "SELECT value FROM records WHERE result = 'pass' GROUP BY value "
                             "HAVING count(*) > 1"),
            std::vector<std::string>{})
      << "numbers given to two parts that passed";
  // Each number has the record its state calls for, and no other.
  std::map<std::string, std::string> states;
  for (const std::string& row : Rows(connection,
                                     "SELECT s.number, s.state, coalesce(string_agg(r.result, "
                                     "'+' ORDER BY r.id), 'none') FROM serials s LEFT JOIN "
                                     "records r ON r.pool = s.pool AND r.value = s.number::text "
                                     "GROUP BY s.number, s.state")) {
    const std::size_t space = row.find(' ');
    states[row.substr(0, space)] = row.substr(space + 1);
  }
  for (const auto& [number, state] : states) {
    EXPECT_TRUE(state == "used pass" || state == "retired error") << number << " " << state;
  }
  for (const auto& [number, phase] : killed) {
    ASSERT_TRUE(states.count(number)) << number;
    if (phase == Phase::AfterTheVerdict || phase == Phase::Completed) {
      EXPECT_EQ(states[number], "used pass") << "a verdict told has its record: " << number;
    }
  }
  const int retired = static_cast<int>(
      Rows(connection, "SELECT number FROM serials WHERE state = 'retired'").size());
  EXPECT_EQ(Rows(connection, "SELECT count(*) FROM records WHERE result = 'error' AND reason "
                             "LIKE '%retired: the outcome of its part is unknown%'"),
            std::vector<std::string>{std::to_string(retired)});
  std::printf("database crash trials: %d killed parts, %d before their number was drawn, %d "
              "between it and the pass, %d during the pass (write, read-back or record), %d after "
              "the verdict, %d ended before their kill; %zu numbers drawn, %d retired; the other "
              "station programmed %s parts meanwhile; %lld ms in all\n",
              kTrials, phases[Phase::BeforeItsNumber], phases[Phase::BeforeThePass],
              phases[Phase::DuringThePass],
              phases[Phase::AfterTheVerdict], phases[Phase::Completed], states.size(), retired,
              SplitLines(otherLine.out).empty() ? "?" : SplitLines(otherLine.out).back().c_str(),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - started)
                                         .count()));
}

}  // namespace
}  // namespace station_test
