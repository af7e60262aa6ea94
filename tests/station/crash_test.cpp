// Crash safety: dorvane-cli programs parts with numbers from a pool and is killed with SIGKILL
// at random moments of its run. Afterwards no number is pending, no two parts that passed share
// one, no number that may be on a part is given again, and every part that passed has its
// record. The moments are drawn from a seeded generator: DORVANE_CRASH_SEED replays a run.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <regex>
#include <set>

#include "station_cli.h"

namespace station_test {
namespace {

constexpr int kTrials = 60;

// How far a killed run got, by what it had told.
enum class Phase { BeforeThePass, DuringThePass, AfterTheVerdict, Completed };

struct Trial {
  Phase phase;
  std::string serial;  // the number it printed, "" when it printed none
};

std::vector<std::string> ProgramArguments() {
  return {"program", "--sim-seed", "seed.txt", "--file", "image.txt", "--serial", "010,4,be",
          "--serial-pool", "crash", "--serial-start", "1", "--records", "parts.csv",
          "--station-db", "station.sqlite", "--sim-write-ms", "1", "--progress"};
}

Trial Observe(const CliResult& result) {
  static const std::regex kSerial("Serial (\\d+) from the pool");
  std::smatch match;
  Trial trial{Phase::BeforeThePass, ""};
  if (std::regex_search(result.out, match, kSerial)) trial.serial = match[1];
  if (result.signal == 0) {
    EXPECT_EQ(result.status, 0) << result.err;
    trial.phase = Phase::Completed;
  } else if (result.out.find("Program EEPROM succeeds!") != std::string::npos) {
    trial.phase = Phase::AfterTheVerdict;
  } else if (result.err.find("Program EEPROM ") != std::string::npos) {
    trial.phase = Phase::DuringThePass;
  }
  return trial;
}

TEST(CrashSafety, KilledRunsNeverLeaveANumberPendingOrGivenTwice) {
  const char* seedText = std::getenv("DORVANE_CRASH_SEED");
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10))
                                            : std::random_device{}();
  std::printf("crash trials: DORVANE_CRASH_SEED=%u replays this run\n", seed);
  std::mt19937 random(seed);
  StationFolder folder(0x000, 0x0FF);
  const auto started = std::chrono::steady_clock::now();

  // One run to its end tells how long a run takes here; the kills fall within that time.
  const CliResult first = cli_test::RunCli(ProgramArguments(), folder / "");
  ASSERT_EQ(first.status, 0) << first.err;
  const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  std::uniform_int_distribution<long> moment(0, std::max<long>(runTime.count(), 1000));

  std::vector<Trial> trials{Observe(first)};
  for (int i = 0; i < kTrials; ++i) {
    cli_test::CliProcess process(ProgramArguments(), folder / "");
    ASSERT_TRUE(process.Started());
    usleep(static_cast<useconds_t>(moment(random)));
    process.Signal(SIGKILL);
    trials.push_back(Observe(process.Finish()));
  }

  // The next part's run retires what the killed runs left pending.
  trials.push_back(Observe(cli_test::RunCli(ProgramArguments(), folder / "")));
  const std::vector<std::string> pools = folder.Serials();
  ASSERT_EQ(pools.size(), 1u);
  EXPECT_NE(pools[0].find(", pending 0"), std::string::npos) << pools[0];

  std::map<Phase, int> phases;
  std::set<std::string> printed;
  for (const Trial& trial : trials) {
    ++phases[trial.phase];
    if (trial.serial.empty()) continue;
    // Every number a run printed may be on its part: none is given to a second one.
    EXPECT_TRUE(printed.insert(trial.serial).second) << "number " << trial.serial << " twice";
  }

  std::set<std::string> passed;
  for (const std::string& line : folder.Records()) {
    const std::vector<std::string> fields = Fields(line);
    if (fields[kResult] != "pass") continue;
    EXPECT_TRUE(passed.insert(fields[kValue]).second) << "two parts passed with " << fields[kValue];
  }
  // A part whose verdict was told has its record; so has every completed run in the file too.
  const std::string file = ReadText(folder / "parts.csv");
  for (const Trial& trial : trials) {
    if (trial.phase != Phase::AfterTheVerdict && trial.phase != Phase::Completed) continue;
    EXPECT_EQ(passed.count(trial.serial), 1u) << "no record for the part with " << trial.serial;
    if (trial.phase == Phase::Completed) {
      EXPECT_NE(file.find(",crash," + trial.serial + ",pass,"), std::string::npos) << trial.serial;
    }
  }
  // used + retired account for every number drawn; none came back.
  std::printf("crash trials: %d runs, %d killed before the pass, %d during it (write or read-back), "
              "%d after the verdict, %d ended before their kill; %zu numbers drawn, %zu parts "
              "passed, %lld ms in all\n",
              static_cast<int>(trials.size()), phases[Phase::BeforeThePass],
              phases[Phase::DuringThePass],
              phases[Phase::AfterTheVerdict], phases[Phase::Completed], printed.size(),
              passed.size(),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - started)
                                         .count()));
  EXPECT_NE(pools[0].find("used " + std::to_string(passed.size()) + ","), std::string::npos)
      << pools[0];
}

// The verdict's line cannot be written until the test reads it: a pipe that the test has all
// but filled. The part's record must be in the store while the run waits there.
TEST(CrashSafety, ThePartsRecordIsStoredBeforeItsVerdictIsPrinted) {
  StationFolder folder(0x000, 0x0FF);
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  const int capacity = fcntl(pipeEnds[1], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  // Room for the serial number's line and less than the verdict's.
  const std::string serialLine = "Serial 1 from the pool 'crash' at 0x010-0x013\n";
  const std::string filler(static_cast<std::size_t>(capacity) - serialLine.size() - 1, '#');
  ASSERT_EQ(write(pipeEnds[1], filler.data(), filler.size()),
            static_cast<ssize_t>(filler.size()));

  std::vector<std::string> words = ProgramArguments();
  words.back() = "--quiet";
  words.insert(words.begin(), DORVANE_CLI_PATH);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string cwd = folder / "";
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t child = -1;
  ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);

  // A bounded wait: the run is held at its verdict until the pipe is read.
  bool recorded = false;
  for (int i = 0; i < 200 && !recorded; ++i) {
    // The run may not have made the database yet.
    const CliResult records =
        cli_test::RunCli({"records", "--station-db", "station.sqlite"}, folder / "");
    for (const std::string& line : SplitLines(records.out)) {
      recorded |= records.status == 0 && Fields(line).size() > kResult &&
                  Fields(line)[kResult] == "pass";
    }
    if (!recorded) usleep(50000);
  }
  EXPECT_TRUE(recorded) << "no record while the verdict waits to be printed";

  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(cli_test::WithoutCrcLines(out.substr(filler.size())),
            serialLine + "Program EEPROM succeeds!\n");
}

}  // namespace
}  // namespace station_test
