// Every way an operator or a supervisor stops a run (Ctrl-C, SIGTERM, a closed terminal, SIGQUIT,
// a second signal on the heels of the first, GNU timeout), at random moments of read, program
// and erase: the run ends as Stop does (status 3), or by the second signal, and leaves no
// temporary file, no target that was not there before, and every file that was, byte for byte.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli_expectations.h"
#include "cli_process.h"
#include "support/temp_folder.h"

namespace cli_test {
namespace {

#if defined(__SANITIZE_THREAD__)
constexpr int kTrials = 6;  // the sanitizer's runs are slow; the moments still vary
#else
constexpr int kTrials = 20;
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kTimeoutTrials = 6;  // two at a time, each starting slowly
#else
constexpr int kTimeoutTrials = kTrials;
#endif

// Each report waits this long each way, so a pass lasts 640 ms at least and a moment picked
// within its first 250 ms after its first progress lands inside it, also on a busy machine.
const std::string kReportMs = "5";
constexpr int kLatestMomentMs = 250;
// Trials run side by side, this many at a time; a timeout's, which count from the start, two at
// a time: a crowd of starting processes would delay the start of each beyond its moment.
constexpr int kSideBySide = 10;
constexpr int kTimeoutSideBySide = 2;

enum class Delivery { Signal, SecondSignal, Timeout };

struct Stop {
  const char* name;
  Delivery delivery;
  int signal;
  int second = 0;  // SecondSignal: sent 5 ms after the first
};
void PrintTo(const Stop& stop, std::ostream* os) { *os << stop.name; }

const Stop kStops[] = {
    {"Sigint", Delivery::Signal, SIGINT},
    {"Sigterm", Delivery::Signal, SIGTERM},
    {"Sighup", Delivery::Signal, SIGHUP},
    {"Sigquit", Delivery::Signal, SIGQUIT},
    {"SecondSignal", Delivery::SecondSignal, SIGINT, SIGTERM},
    {"TimeoutInt", Delivery::Timeout, SIGINT},
    {"Timeout", Delivery::Timeout, SIGTERM},
};

struct Job {
  const char* name;
  std::vector<std::string> arguments;
  const char* target;  // the file the operation writes when it completes, or nullptr
};
void PrintTo(const Job& job, std::ostream* os) { *os << job.name; }

const Job kJobs[] = {
    {"Read", {"read", "--simulate", "--file", "t.txt"}, "t.txt"},
    {"Program",
     {"program", "--simulate", "--file", "image.txt", "--readback", "rb.txt"},
     "rb.txt"},
    {"Erase", {"erase", "--simulate", "--range", "0-3FF"}, nullptr},
};

const std::string kKeep = "# the operator's own file\n0x0000 0x01\n";

struct Trial {
  CliResult result;
  bool targetExisted = false;
  std::set<std::string> names;  // the folder afterwards
  std::string target;           // its text afterwards, "" when missing
  std::string image;
  std::string log;
};

class StopAtRandomMoments
    : public ::testing::TestWithParam<std::tuple<Stop, Job>> {};

Trial RunTrial(const Stop& stop, const Job& job, bool targetExists, int momentMs) {
  TempFolder folder;
  Trial trial;
  WriteText(folder / "image.txt", ImageText(Pattern(), 0, 0x3FF));
  trial.targetExisted = targetExists && job.target != nullptr;
  if (trial.targetExisted) WriteText(folder / job.target, kKeep);

  std::vector<std::string> arguments = job.arguments;
  arguments.insert(arguments.end(), {"--sim-report-ms", kReportMs, "--progress"});
  std::vector<std::string> launcher;
  if (stop.delivery == Delivery::Timeout) {
    // Without --preserve-status timeout reports its own 124 when it had to stop the run.
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%.3f", momentMs / 1000.0);
    launcher = {"/usr/bin/timeout", "--preserve-status", "-s",
                stop.signal == SIGINT ? "INT" : "TERM", seconds};
  }
  CliProcess process(arguments, folder / "", false, launcher);
  if (stop.delivery != Delivery::Timeout && process.WaitForError("%")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(momentMs));
    process.Signal(stop.signal);
    if (stop.delivery == Delivery::SecondSignal) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      process.Signal(stop.second);
    }
  }
  trial.result = process.Finish();
  trial.names = folder.Names();
  if (job.target != nullptr) trial.target = ReadText(folder / job.target);
  trial.image = ReadText(folder / "image.txt");
  trial.log = ReadText(folder / "HidLog.txt");
  return trial;
}

// How long the program takes here, now, from its start to its first progress: a timeout counts
// from the start, so its moments lie that much later (a sanitizer's start alone takes long).
int StartMs(const Job& job) {
  TempFolder folder;
  WriteText(folder / "image.txt", ImageText(Pattern(), 0, 0x3FF));
  std::vector<std::string> arguments = job.arguments;
  arguments.insert(arguments.end(), {"--sim-report-ms", kReportMs, "--progress"});
  const auto start = std::chrono::steady_clock::now();
  CliProcess process(arguments, folder / "");
  process.WaitForError("%");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  process.Signal(SIGTERM);
  process.Finish();
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

TEST_P(StopAtRandomMoments, LeaveNothingHalfMade) {
  const auto& [stop, job] = GetParam();
  std::random_device device;
  const unsigned seed = device();
  std::mt19937 random(seed);
  const bool timeout = stop.delivery == Delivery::Timeout;
  const int trialCount = timeout ? kTimeoutTrials : kTrials;
  const int sideBySide = timeout ? kTimeoutSideBySide : kSideBySide;
  const int startMs = timeout ? StartMs(job) : 0;
  std::uniform_int_distribution<int> moment(startMs, startMs + kLatestMomentMs);

  std::vector<int> moments;
  for (int i = 0; i < trialCount; ++i) moments.push_back(moment(random));
  std::vector<Trial> trials(trialCount);
  for (int first = 0; first < trialCount; first += sideBySide) {
    std::vector<std::thread> threads;
    for (int i = first; i < std::min(trialCount, first + sideBySide); ++i) {
      threads.emplace_back([&, i] { trials[i] = RunTrial(stop, job, i % 2 == 1, moments[i]); });
    }
    for (std::thread& thread : threads) thread.join();
  }

  const std::string image = ImageText(Pattern(), 0, 0x3FF);
  int stopped = 0;
  for (int i = 0; i < trialCount; ++i) {
    const Trial& trial = trials[i];
    SCOPED_TRACE("trial " + std::to_string(i) + " at " + std::to_string(moments[i]) +
                 " ms, seed " + std::to_string(seed) + "\n" + trial.result.err);
    const bool killedBySecond =
        stop.delivery == Delivery::SecondSignal && trial.result.signal == stop.second;
    // On a crowded machine a timeout may come before the program has even begun (no log yet),
    // when nothing can take the signal but its default; the files must be untouched all the
    // same.
    const bool beforeTheStart = stop.delivery == Delivery::Timeout &&
                                trial.result.status == 128 + stop.signal &&
                                trial.log == "<missing>";
    // A timeout whose moment came after a busy machine's run had completed finds nothing to
    // stop: then the files are the completed ones.
    const bool completed = timeout && trial.result.status == 0;
    stopped += trial.result.status == 3 || killedBySecond ? 1 : 0;
    EXPECT_TRUE(trial.result.status == 3 || killedBySecond || beforeTheStart || completed)
        << "status " << trial.result.status << ", signal " << trial.result.signal;
    // No temporary file, no target where there was none: the log and the image file only,
    // and the target when it was there before.
    std::set<std::string> expected{"image.txt"};
    if (trial.names.count("HidLog.txt") != 0) expected.insert("HidLog.txt");
    if (trial.targetExisted || (completed && job.target != nullptr)) expected.insert(job.target);
    EXPECT_EQ(trial.names, expected);
    if (trial.targetExisted && !completed) {
      EXPECT_EQ(trial.target, kKeep);
    }
    EXPECT_EQ(trial.image, image);
    // Stopped as by the button: the log holds what was written so far.
    if (!killedBySecond && !beforeTheStart) {
      EXPECT_EQ(trial.log.rfind("Start ", 0), 0u) << trial.log.substr(0, 80);
    }
  }
  // The moments lie within the operation: most trials stop it (a timeout's, which counts from
  // a start whose length varies with the machine's load, at least one).
  EXPECT_GE(stopped, timeout ? 1 : trialCount / 2);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, StopAtRandomMoments,
    ::testing::Combine(::testing::ValuesIn(kStops), ::testing::ValuesIn(kJobs)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

// The operator's own words: GNU timeout signals the program and then its process group, and
// the program ends as Stop ends it, with nothing made. The two deliveries race the program's
// taking of the first, so runs side by side show a second one taken for an operator's.
TEST(GnuTimeout, StopsASilentReadWithNothingLeft) {
  constexpr int kRuns = 8;
  std::vector<TempFolder> folders(kRuns);
  std::vector<CliResult> results(kRuns);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i) {
    threads.emplace_back([&, i] {
      CliProcess process({"read", "--sim-silent", "--file", "t.txt"}, folders[i] / "", false,
                         {"/usr/bin/timeout", "--preserve-status", "-s", "INT", "2"});
      results[i] = process.Finish();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    EXPECT_EQ(results[i].status, 3) << results[i].err;
    EXPECT_EQ(SplitLines(results[i].err).back(), "dorvane-cli: stopped by SIGINT");
    EXPECT_EQ(folders[i].Names(), std::set<std::string>{"HidLog.txt"});
  }
}

// A reader that goes away (`| head -1`) stops the run as Stop does, not by SIGPIPE.
TEST(ClosedOutput, StopsTheRunWithStatusThree) {
  TempFolder folder;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  close(pipeEnds[0]);  // nobody will read
  const std::string command = std::string(DORVANE_CLI_PATH) +
                              " read --simulate --sim-report-ms 1 --file t.txt >&" +
                              std::to_string(pipeEnds[1]) + " 2>err.txt; echo $? >status.txt";
  CliProcess shell({"-c", "cd '" + folder / "" + "' && " + command}, folder / "", false, {},
                   "/bin/sh");
  shell.Finish();
  close(pipeEnds[1]);
  EXPECT_EQ(ReadText(folder / "status.txt"), "3\n") << ReadText(folder / "err.txt");
  EXPECT_EQ(SplitLines(ReadText(folder / "err.txt")).back(),
            "dorvane-cli: stopped: standard output was closed");
  EXPECT_FALSE(std::filesystem::exists(folder / "t.txt"));
}

}  // namespace
}  // namespace cli_test
