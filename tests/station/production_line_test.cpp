// A production line through the real dorvane-cli and the in-process simulator: ports, --port,
// --wait, parts plugged one after another, --loop and --all.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "station_cli.h"

namespace station_test {
namespace {

using cli_test::RunCli;

// Each run in a folder of its own, with an image of 0x000-0x0FF: long enough for a part
// unplugged after 20 reports to go mid-pass.
class Line : public ::testing::Test {
 protected:
  Line() : folder_(0x000, 0x0FF) {}
  CliResult Run(std::vector<std::string> arguments) const {
    arguments.insert(arguments.end(), {"--file", "image.txt", "--quiet"});
    return RunCli(arguments, folder_ / "");
  }
  StationFolder folder_;
};

// --port chooses among programmers of the same IDs; the record names the port.
TEST_F(Line, PortChoosesTheProgrammer) {
  const struct {
    std::vector<std::string> ports;
    int status;
    int programmed;  // the dump that holds the image; -1: none
    std::string err;
  } cases[] = {
      {{"sim-2"}, 0, 2, ""},
      {{"sim-7", "sim-1"}, 0, 1, ""},  // the first of them present
      {{"sim-7"}, 4, -1, "dorvane-cli: no programmer 1209:0001 at the port sim-7\n"},
      {{"sim-7", "sim-8"}, 4, -1, "dorvane-cli: no programmer 1209:0001 at the ports sim-7, sim-8\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ports.front());
    for (int i = 0; i < 3; ++i) {
      std::filesystem::remove(folder_ / ("dump-" + std::to_string(i) + ".txt"));
    }
    std::vector<std::string> arguments = {"program", "--sim-count", "3", "--sim-dump", "dump.txt"};
    for (const std::string& port : c.ports) arguments.insert(arguments.end(), {"--port", port});
    const CliResult result = Run(arguments);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.err, c.err);
    Eeprom programmed;
    programmed.fill(0xFF);
    std::copy_n(kImage.begin(), 0x100, programmed.begin());
    for (int i = 0; i < 3; ++i) {
      const std::string dump = ReadText(folder_ / ("dump-" + std::to_string(i) + ".txt"));
      EXPECT_EQ(dump == ImageText(programmed, 0, 2047), i == c.programmed) << i;
    }
  }
  const CliResult recorded = folder_.Run({"write", "--file", "image.txt", "--sim-count", "3",
                                          "--port", "sim-1"});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  const std::vector<std::string> records = folder_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Fields(records[0])[kPort], "sim-1");
  EXPECT_EQ(Fields(records[0])[kProgrammer], "sim:1");
}

TEST_F(Line, PortAndPathDoNotGoTogether) {
  const CliResult result = Run({"program", "--simulate", "--port", "sim-0", "--path", "sim:0"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(SplitLines(result.err).front(),
            "dorvane-cli: --path and --port both choose the programmer: give one of them");
}

// A part plugged in only after the operation began: --wait takes it, without --wait there is
// none yet, and --timeout ends a wait for a part that comes too late.
TEST_F(Line, WaitForTheNextPart) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string lastErr;
  } cases[] = {
      {"NoWait", {"--sim-plug-ms", "300"}, 4,
       "dorvane-cli: cannot open the programmer 1209:0001: none found"},
      {"Wait", {"--sim-plug-ms", "300", "--wait"}, 0,
       "dorvane-cli: waiting for the programmer 1209:0001"},
      {"WaitAtPort", {"--sim-count", "2", "--sim-plug-ms", "300", "--wait", "--port", "sim-1"}, 0,
       "dorvane-cli: waiting for the programmer 1209:0001 at the port sim-1"},
      {"TimedOut", {"--sim-plug-ms", "20000", "--wait", "--timeout", "0.3"}, 3,
       "dorvane-cli: stopped after --timeout 0.3 s: the programmer 1209:0001 was not plugged in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"program", "--sim-parts", "1"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CliResult result = Run(arguments);
    EXPECT_EQ(result.status, c.status) << result.err;
    ASSERT_FALSE(SplitLines(result.err).empty());
    EXPECT_EQ(SplitLines(result.err).back(), c.lastErr);
    EXPECT_EQ(result.out.find("Program EEPROM succeeds!") != std::string::npos, c.status == 0);
  }
}

// Two ports, three parts each, two fields a part: each part is written (and read back by the
// program's verification) with a serial number and a MAC address of its own, and its record
// holds both.
TEST_F(Line, LoopWritesEveryFieldOfEachPart) {
  const CliResult result = folder_.Run(
      {"program", "--file", "image.txt", "--loop", "--count", "6", "--sim-count", "2",
       "--sim-parts", "3", "--serial", "0x7F0,4,dec", "--serial-pool", "line", "--serial-start",
       "1000", "--serial", "0x7E0,12,hex", "--serial-pool", "macs", "--serial-start",
       "0x02005E100000"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = SplitLines(result.out);
  ASSERT_EQ(lines.size(), 7u) << result.out;
  EXPECT_TRUE(lines.back().starts_with("Summary: 6 parts, 6 passed, 0 failed")) << lines.back();
  const std::vector<std::string> records = folder_.Records();
  ASSERT_EQ(records.size(), 6u);
  const std::regex both(R"(0x7F0:line=(\d+);0x7E0:macs=(\d+))");
  std::set<std::string> serials;
  std::set<std::string> macs;
  for (const std::string& record : records) {
    const std::vector<std::string> fields = Fields(record);
    ASSERT_EQ(fields.size(), std::size_t{kFields} + 1) << record;
    EXPECT_EQ(fields[kResult], "pass") << record;
    std::smatch match;
    ASSERT_TRUE(std::regex_match(fields[kFields], match, both)) << record;
    EXPECT_EQ(fields[kValue], match[1]) << record;
    serials.insert(match[1]);
    macs.insert(match[2]);
  }
  EXPECT_EQ(serials, (std::set<std::string>{"1000", "1001", "1002", "1003", "1004", "1005"}));
  EXPECT_EQ(macs, (std::set<std::string>{"2200601362432", "2200601362433", "2200601362434",
                                         "2200601362435", "2200601362436", "2200601362437"}));
}

// Four ports, five parts each, every fifth part write-protected: one line per part, a record
// per part, distinct numbers for the parts that passed, and the summary.
TEST_F(Line, LoopOfTwentyPartsOnFourPorts) {
  const CliResult result = folder_.Run(
      {"program", "--file", "image.txt", "--loop", "--count", "20", "--sim-count", "4",
       "--sim-parts", "5", "--sim-fault-every", "5", "--sim-write-protect", "--serial",
       "0x7F0,4,dec", "--serial-pool", "line", "--serial-start", "1000"});
  EXPECT_EQ(result.status, 1) << result.err;
  std::vector<std::string> lines = SplitLines(result.out);
  ASSERT_EQ(lines.size(), 21u) << result.out;
  EXPECT_TRUE(lines.back().starts_with("Summary: 20 parts, 16 passed, 4 failed, yield 80.0%, "))
      << lines.back();
  lines.pop_back();
  const std::regex pass(R"(PASS (sim-[0-3]) serial (\d+) \d+\.\d\d s)");
  const std::regex fail(
      R"re(FAIL (sim-[0-3]) serial \d+ write_protected "Write-protected part" "Program EEPROM Failed!" \d+\.\d\d s)re");
  std::map<std::string, int> perPort;
  std::set<std::string> passedSerials;
  int failed = 0;
  for (const std::string& line : lines) {
    std::smatch match;
    if (std::regex_match(line, match, pass)) {
      EXPECT_TRUE(passedSerials.insert(match[2]).second) << "given twice: " << line;
    } else {
      ASSERT_TRUE(std::regex_match(line, match, fail)) << line;
      ++failed;
    }
    ++perPort[match[1]];
  }
  EXPECT_EQ(failed, 4);
  EXPECT_EQ(perPort, (std::map<std::string, int>{{"sim-0", 5}, {"sim-1", 5}, {"sim-2", 5},
                                                  {"sim-3", 5}}));

  const std::vector<std::string> records = folder_.Records();
  ASSERT_EQ(records.size(), 20u);
  std::set<std::string> recordedSerials;
  std::set<std::string> failedSerials;
  std::map<std::string, int> recordsPerPort;
  for (const std::string& record : records) {
    const std::vector<std::string> fields = Fields(record);
    ++recordsPerPort[fields[kPort]];
    if (fields[kResult] == "pass") {
      recordedSerials.insert(fields[kValue]);
    } else {
      EXPECT_EQ(fields[kResult], "fail");
      // Written to the part before it failed: never given to another.
      EXPECT_EQ(fields[kReason], "Program EEPROM Failed!; number " + fields[kValue] +
                                     " retired: it may be on the failed part");
      failedSerials.insert(fields[kValue]);
    }
  }
  EXPECT_EQ(recordedSerials, passedSerials);
  for (const std::string& value : failedSerials) EXPECT_EQ(passedSerials.count(value), 0u) << value;
  EXPECT_EQ(recordsPerPort, perPort);
  // Each part keeps a log of its own.
  std::size_t logs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_ / "logs")) {
    EXPECT_FALSE(ReadText(entry.path().string()).empty()) << entry.path();
    ++logs;
  }
  EXPECT_EQ(logs, 20u);
}

// Every part's trace is kept: one log per part, named by its start, port, serial and verdict,
// holding its own part's lines only, in the folder --log-dir (or the job file's log-dir) names,
// else logs/ beside the job file, made for its owner alone; its record names it.
TEST_F(Line, EachPartKeepsItsOwnLog) {
  const struct {
    const char* what;
    std::string jobKeys;                   // added to the job file
    std::vector<std::string> words;        // added to the command line
    std::string folder;                    // where the logs are, as the records name them
    unsigned parts;
  } cases[] = {
      {"beside the job", "", {"--loop"}, "jobs/logs", 6},
      {"--log-dir", "", {"--loop", "--log-dir", "parts/kept"}, "parts/kept", 6},
      {"the job's log-dir", "log-dir = ../kept\n", {"--loop"}, "kept", 6},
      {"--all", "", {"--all"}, "jobs/logs", 2},
  };
  const std::regex named(R"((\d{8}T\d{6}Z)-(sim-[01])-(\d+)-(PASS|FAIL)\.txt)");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StationFolder folder(0x000, 0x0FF);
    std::filesystem::create_directories(folder / "jobs");
    WriteText(folder / "jobs/line.ini",
              "operation = program\nfile = ../image.txt\nserial = 0x7F0,4,dec\n"
              "serial-pool = line\nserial-start = 1000\n" + c.jobKeys);
    std::filesystem::permissions(folder / "jobs/line.ini", std::filesystem::perms(0644));
    std::filesystem::permissions(folder / "image.txt", std::filesystem::perms(0644));
    std::vector<std::string> words = {"--job", "jobs/line.ini", "--sim-count", "2"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    if (c.words.front() == "--loop") {
      words.insert(words.end(), {"--count", "6", "--sim-parts", "3", "--sim-fault-every", "3",
                                 "--sim-write-protect"});
    }
    const CliResult result = folder.Run(words);
    // Every third part fails.
    EXPECT_EQ(result.status, c.parts / 3 > 0 ? 1 : 0) << result.err;

    const std::filesystem::path logs = folder / c.folder;
    ASSERT_TRUE(std::filesystem::is_directory(logs));
    EXPECT_EQ(std::filesystem::status(logs).permissions(), std::filesystem::perms::owner_all);
    std::set<std::string> names;  // no temporary file is left: every name is a part's
    for (const auto& entry : std::filesystem::directory_iterator(logs)) {
      names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names.size(), c.parts);
    const auto records = RecordsByColumn(folder);
    ASSERT_EQ(records.size(), c.parts);
    std::set<std::string> recorded;
    unsigned failed = 0;
    for (const auto& record : records) {
      const std::string& path = record.at("log_file");
      const std::string name = std::filesystem::path(path).filename().string();
      EXPECT_EQ(path, c.folder + "/" + name);
      EXPECT_TRUE(recorded.insert(name).second) << "two records name " << name;
      EXPECT_EQ(names.count(name), 1u) << name;
      std::smatch parts;
      ASSERT_TRUE(std::regex_match(name, parts, named)) << name;
      EXPECT_EQ(parts[2], record.at("port"));
      EXPECT_EQ(parts[3], record.at("value"));
      EXPECT_EQ(parts[4], record.at("result") == "pass" ? "PASS" : "FAIL");
      failed += parts[4] == "FAIL";
      // Its own part's lines alone: one pass, from its start.
      const std::vector<std::string> lines = SplitLines(ReadText(folder / path));
      ASSERT_FALSE(lines.empty()) << name;
      EXPECT_EQ(lines.front(), "Start Programming EEPROM and Verifying");
      EXPECT_EQ(std::count(lines.begin(), lines.end(), lines.front()), 1) << name;
    }
    EXPECT_EQ(failed, c.parts / 3);
  }
}

// The threads of a process by their names.
std::map<std::string, int> ThreadNames(pid_t pid) {
  std::map<std::string, int> names;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) ++names[name];
  }
  return names;
}

// Every second part faulty, with one fault each in turn: unplugged mid-pass, silent, write-
// protected, replies of the wrong length; --timeout ends the two that never answer as they
// should. Each part's line, record and JSON event tell its own fault, with the same code and
// the operator's words for it, the system's message kept beside them.
TEST_F(Line, FaultsInTurn) {
  const std::vector<std::string> faults = {
      "program", "--file", "image.txt", "--loop", "--count", "8", "--sim-parts", "8",
      "--sim-plug-ms", "0", "--sim-fault-every", "2", "--sim-faults-in-turn",
      "--sim-write-protect", "--sim-reply-bytes", "2", "--sim-silent", "--sim-unplug-after",
      "12", "--timeout", "0.3"};
  const struct {
    const char* line;  // the start of its line
    const char* result;
    const char* outcome;
    const char* text;
    const char* reason;  // the system's message, as before
  } parts[] = {
      {"PASS", "pass", "pass", "Pass", ""},
      {"FAIL sim-0 ", "error", "unplugged", "Part unplugged",
       "the programmer sim:1 (1209:0001) was unplugged during the pass"},
      {"PASS", "pass", "pass", "Pass", ""},
      {"FAIL sim-0 ", "stopped", "no_answer", "Part does not answer",
       "stopped after --timeout 0.3 s"},
      {"PASS", "pass", "pass", "Pass", ""},
      {"FAIL sim-0 ", "fail", "write_protected", "Write-protected part", "Program EEPROM Failed!"},
      {"PASS", "pass", "pass", "Pass", ""},
      {"FAIL sim-0 ", "stopped", "bad_reply", "Bad reply from the programmer",
       "stopped after --timeout 0.3 s"},
  };
  const CliResult result = folder_.Run(faults);
  EXPECT_EQ(result.status, 1) << result.err;
  std::vector<std::string> lines = SplitLines(result.out);
  ASSERT_EQ(lines.size(), 9u) << result.out;
  EXPECT_TRUE(lines.back().starts_with("Summary: 8 parts, 4 passed, 4 failed, ")) << lines.back();
  const std::vector<std::string> records = folder_.Records();
  ASSERT_EQ(records.size(), 8u);
  std::vector<std::string> json = faults;
  json.push_back("--json");
  const CliResult events = folder_.Run(json);
  EXPECT_EQ(events.status, 1) << events.err;
  std::vector<std::string> partEvents;
  for (const std::string& line : SplitLines(events.out)) {
    if (line.find("\"event\":\"part\"") != std::string::npos) partEvents.push_back(line);
  }
  ASSERT_EQ(partEvents.size(), 8u) << events.out;
  for (std::size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE("part " + std::to_string(i + 1));
    const auto& part = parts[i];
    const bool passed = std::string(part.outcome) == "pass";
    const std::string told = passed ? std::string(part.line)
                                    : part.line + std::string(part.outcome) + " \"" + part.text +
                                          "\" \"" + part.reason + "\" ";
    EXPECT_TRUE(lines[i].starts_with(told)) << lines[i];
    const std::vector<std::string> fields = Fields(records[i]);
    EXPECT_EQ(fields[kResult], part.result);
    EXPECT_EQ(fields[kReason], part.reason);
    EXPECT_EQ(fields[kOutcome], part.outcome);
    EXPECT_EQ(fields[kOutcomeText], part.text);
    EXPECT_FALSE(fields[kEnded].empty());
    EXPECT_GE(fields[kEnded], fields[kTime]);
    // A program's part CRC comes with its read-back, matching or not.
    EXPECT_EQ(fields[kPartCrc].empty(), !passed && part.outcome != std::string("write_protected"));
    const std::string event = partEvents[i];
    EXPECT_NE(event.find("\"outcome\":\"" + std::string(part.outcome) + "\",\"outcome_text\":\"" +
                         part.text + "\""),
              std::string::npos)
        << event;
    EXPECT_NE(event.find("\"reason\":\"" + std::string(part.reason) + "\""), std::string::npos)
        << event;
  }
}

// The outcomes a station's faulty parts cannot show: a verify that finds differences names the
// first, a refusal is a fault of the station, a stop is the operator's.
TEST_F(Line, OutcomesOfVerifyRefusalAndStop) {
  const CliResult verified = folder_.Run({"verify", "--file", "image.txt", "--loop", "--count",
                                          "1", "--sim-parts", "1", "--sim-plug-ms", "0"});
  EXPECT_EQ(verified.status, 1) << verified.err;
  EXPECT_TRUE(SplitLines(verified.out).front().starts_with(
      "FAIL sim-0 mismatch \"Data differs at 0x0000\" \"255 of 256 bytes differ\" "))
      << verified.out;
  const std::vector<std::string> pool = {"program", "--file", "image.txt", "--simulate", "--serial",
                                         "0x7F0,4,dec", "--serial-pool", "one", "--serial-start",
                                         "1", "--serial-end", "1"};
  ASSERT_EQ(folder_.Run(pool).status, 0);
  EXPECT_EQ(folder_.Run(pool).status, 6);

  cli_test::CliProcess stopped({"program", "--file", "image.txt", "--loop", "--count", "1",
                                "--sim-parts", "1", "--sim-plug-ms", "0", "--sim-silent",
                                "--timeout", "30", "--quiet", "--station-db", "station.sqlite"},
                               folder_ / "");
  ASSERT_TRUE(stopped.Started());
  ASSERT_TRUE(stopped.WaitForError("a station on the port sim-0"));
  // The part's pass is running once its port's thread has one of its own beside it.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ThreadNames(stopped.Pid())["sim-0"] < 2 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The first asks to finish, the second (another signal: never taken for a repeat of the
  // first) stops the part in progress.
  stopped.Signal(SIGINT);
  stopped.Signal(SIGTERM);
  const CliResult stop = stopped.Finish();
  EXPECT_EQ(stop.status, 3) << stop.err;
  EXPECT_TRUE(SplitLines(stop.out).front().starts_with(
      "STOP sim-0 stopped \"Stopped\" \"stopped by SIG"))
      << stop.out;

  const struct {
    const char* result;
    const char* outcome;
    const char* text;
  } recorded[] = {
      {"fail", "mismatch", "Data differs at 0x0000"},
      {"pass", "pass", "Pass"},
      {"error", "station_fault",
       "Station fault: the pool 'one' is exhausted (from 1 step 1 to 1); nothing was written"},
      {"stopped", "stopped", "Stopped"},
  };
  const std::vector<std::string> records = folder_.Records();
  ASSERT_EQ(records.size(), std::size(recorded));
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::vector<std::string> fields = Fields(records[i]);
    EXPECT_EQ(fields[kResult], recorded[i].result) << records[i];
    EXPECT_EQ(fields[kOutcome], recorded[i].outcome) << records[i];
    EXPECT_EQ(fields[kOutcomeText], recorded[i].text) << records[i];
  }
  EXPECT_EQ(Fields(records[0])[kFirstMismatch], "0x0000");
}

// A fault of the station, not of a part, halts it with the fault's status and one line: before
// the first part when it can be seen then, or at the part that meets it; that part is not
// counted and no new part starts.
TEST_F(Line, AFaultOfTheStationHaltsIt) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string halted;      // standard error's last line
    std::vector<std::string> told;  // standard output's lines, the summary's start last
  } cases[] = {
      {"an unusable store, before any part",
       {"--station-db", "no-such-folder/station.sqlite"},
       6,
       "dorvane-cli: the station halted: cannot use the station database "
       "'no-such-folder/station.sqlite': ",
       {}},
      {"a missing image, before any part",
       {"--file", "missing.txt"},
       5,
       "dorvane-cli: the station halted: cannot read the image file 'missing.txt': No such file "
       "or directory",
       {}},
      {"an image that is not the expected one, before any part",
       {"--expect-crc", "0x12345678"},
       6,
       "dorvane-cli: the station halted: refused: the image's CRC-32 over 0x000-0x0FF is ",
       {}},
      {"a pool that runs out at the third part",
       {"--serial", "7F0,4,dec", "--serial-pool", "p", "--serial-start", "1", "--serial-end",
        "2", "--station-db", "station.sqlite"},
       6,
       "dorvane-cli: the station halted: ",
       {"PASS sim-0 serial 1 ", "PASS sim-0 serial 2 ", "Summary: 2 parts, 2 passed, 0 failed, "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> arguments = {"program", "--loop", "--count", "5", "--sim-parts",
                                          "5", "--sim-plug-ms", "0"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.insert(arguments.end(), {"--quiet"});
    // The image given last wins over the fixture's.
    if (std::find(c.arguments.begin(), c.arguments.end(), "--file") == c.arguments.end()) {
      arguments.insert(arguments.end(), {"--file", "image.txt"});
    }
    const CliResult result = RunCli(arguments, folder_ / "");
    EXPECT_EQ(result.status, c.status) << result.err;
    const std::vector<std::string> lines = SplitLines(result.out);
    ASSERT_EQ(lines.size(), c.told.size()) << result.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_TRUE(lines[i].starts_with(c.told[i])) << lines[i];
    }
    const std::vector<std::string> err = SplitLines(result.err);
    ASSERT_FALSE(err.empty());
    EXPECT_TRUE(err.back().starts_with(c.halted)) << result.err;
    EXPECT_EQ(std::count_if(err.begin(), err.end(),
                            [](const std::string& line) {
                              return line.find("the station halted") != std::string::npos;
                            }),
              1)
        << result.err;
  }
  // The pool's station passed its two parts; the refused third has no pass among the records.
  const std::vector<std::string> records = folder_.Records();
  EXPECT_EQ(std::count_if(records.begin(), records.end(),
                          [](const std::string& record) { return Fields(record)[kResult] == "pass"; }),
            2);
}

// The shift's counts are the store's: each run goes on with them, and --new-shift (given on
// the command line or as a job file's key) starts them again from zero before the first part.
// The summary's own counts stay the run's. Every third part is write-protected and fails.
TEST_F(Line, TheShiftGoesOnAcrossRunsUntilANewOneStarts) {
  std::ofstream(folder_ / "new-shift.ini") << "new-shift = true\n";
  const std::string started = R"("started":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z")";
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    bool toldNewShift;
    std::string summary;  // a pattern of standard output's last line
  } runs[] = {
      {"the first run begins the shift", {}, false,
       R"(Summary: 3 parts, 2 passed, 1 failed, .*, shift: 2 passed, 1 failed)"},
      {"the next run goes on with it", {}, false,
       R"(Summary: 3 parts, 2 passed, 1 failed, .*, shift: 4 passed, 2 failed)"},
      {"--new-shift starts it again", {"--new-shift"}, true,
       R"(Summary: 3 parts, 2 passed, 1 failed, .*, shift: 2 passed, 1 failed)"},
      {"the summary event holds it", {"--json"}, false,
       R"(\{"schema":\d+,"event":"summary","passed":2,"failed":1,"stopped":0,.*"shift":\{)" +
           started + R"(,"passed":4,"failed":2,"stopped":0\},"result":"fail","status":1\})"},
      {"a job file's key starts it again", {"--job", "new-shift.ini"}, true,
       R"(Summary: 3 parts, 2 passed, 1 failed, .*, shift: 2 passed, 1 failed)"},
  };
  const std::vector<std::string> loop = {
      "program", "--loop", "--count", "3", "--sim-parts", "3", "--sim-plug-ms", "0",
      "--sim-fault-every", "3", "--sim-write-protect", "--station", "line1",
      "--station-db", "station.sqlite"};
  const std::string toldNewShift = "dorvane-cli: a new shift started for station line1, job ";
  for (const auto& run : runs) {
    SCOPED_TRACE(run.what);
    std::vector<std::string> arguments = loop;
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
    const CliResult result = Run(arguments);
    EXPECT_EQ(result.status, 1) << result.err;
    const std::vector<std::string> lines = SplitLines(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex(run.summary))) << lines.back();
    const bool told = result.err.find(toldNewShift) != std::string::npos;
    EXPECT_EQ(told, run.toldNewShift) << result.err;
  }
  // One part's run starts one too, and its part is counted there.
  const CliResult single = Run({"program", "--simulate", "--station", "line1", "--station-db",
                                "station.sqlite", "--new-shift"});
  EXPECT_EQ(single.status, 0) << single.err;
  EXPECT_NE(single.err.find(toldNewShift), std::string::npos) << single.err;
  const CliResult next = Run(loop);
  const std::vector<std::string> lines = SplitLines(next.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().ends_with(", shift: 3 passed, 1 failed")) << lines.back();
}

// Each port's thread carries the port's name, and the threads of its pass inherit it: two silent
// parts in progress show as two ports of at least two threads each.
TEST_F(Line, PortThreadsCarryThePortsName) {
  cli_test::CliProcess station({"program", "--file", "image.txt", "--loop", "--count", "2",
                                "--sim-count", "2", "--sim-parts", "1", "--sim-plug-ms", "0",
                                "--sim-silent", "--timeout", "30", "--quiet"},
                               folder_ / "");
  ASSERT_TRUE(station.Started());
  ASSERT_TRUE(station.WaitForError("a station on the ports sim-0, sim-1"));
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::map<std::string, int> names = ThreadNames(station.Pid());
  while ((names["sim-0"] < 2 || names["sim-1"] < 2) && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    names = ThreadNames(station.Pid());
  }
  EXPECT_GE(names["sim-0"], 2);
  EXPECT_GE(names["sim-1"], 2);
}

// Every programmer at once; the fourth is unplugged mid-pass and the other three still pass.
TEST_F(Line, AllWithOneUnpluggedMidPass) {
  const CliResult result = folder_.Run(
      {"program", "--file", "image.txt", "--all", "--wait", "--sim-count", "4", "--sim-parts",
       "1", "--sim-fault-every", "4", "--sim-unplug-after", "20"});
  EXPECT_EQ(result.status, 4) << result.err;
  std::vector<std::string> passed;
  for (const std::string& line : SplitLines(result.out)) {
    if (line.ends_with(": Program EEPROM succeeds!")) passed.push_back(line);
  }
  std::sort(passed.begin(), passed.end());
  EXPECT_EQ(passed, (std::vector<std::string>{"sim-0: Program EEPROM succeeds!",
                                              "sim-1: Program EEPROM succeeds!",
                                              "sim-2: Program EEPROM succeeds!"}));
  EXPECT_NE(result.err.find(
                "sim-3: dorvane-cli: the programmer sim:3 (1209:0001) was unplugged during the pass"),
            std::string::npos)
      << result.err;
  std::map<std::string, std::string> results;
  for (const std::string& record : folder_.Records()) {
    results[Fields(record)[kPort]] = Fields(record)[kResult];
  }
  EXPECT_EQ(results, (std::map<std::string, std::string>{
                         {"sim-0", "pass"}, {"sim-1", "pass"}, {"sim-2", "pass"},
                         {"sim-3", "error"}}));
}

TEST_F(Line, StationOptionsThatDoNotFit) {
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"program", "--simulate", "--count", "3"}, "--count applies to --loop only"},
      {{"program", "--simulate", "--loop", "--all"},
       "--loop and --all do not go together: give one of them"},
      {{"program", "--simulate", "--loop", "--path", "sim:0"},
       "--loop chooses programmers by --port, not --path"},
      {{"program", "--sim-fault-every", "2", "--sim-write-protect"},
       "--sim-fault-every needs --sim-parts: it counts the parts plugged in"},
      {{"program", "--sim-parts", "2", "--sim-fault-every", "2"},
       "--sim-fault-every needs a fault to apply: --sim-write-protect, --sim-silent, "
       "--sim-unplug-after or --sim-reply-bytes"},
      {{"program", "--sim-parts", "2", "--sim-silent", "--sim-faults-in-turn"},
       "--sim-faults-in-turn needs --sim-fault-every: it shares out the faulty parts"},
      {{"program", "--sim-reply-bytes", "65"},
       "--sim-reply-bytes needs a whole number of bytes from 0 to 64, not '65'"},
      {{"program", "--sim-parts", "2", "--sim-dump", "d.txt"},
       "--sim-dump does not apply to --sim-parts: the parts are pulled with their contents"},
      {{"program", "--simulate", "--loop", "--new-shift"},
       "--new-shift needs the station database in use: give --station-db, --station or another "
       "option that keeps a record of each part"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const CliResult result = Run(c.arguments);
    EXPECT_EQ(result.status, 2);
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(SplitLines(result.err).front(), "dorvane-cli: " + c.error);
  }
}

}  // namespace
}  // namespace station_test
