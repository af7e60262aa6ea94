// The engine's runs as a front end sees them: typed events and a report, nothing printed and
// nothing to read back. In process, against the simulated programmer.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/operation.h"
#include "engine/station_loop.h"
#include "job/options.h"
#include "sim/options/simulation.h"
#include "support/dialog_fixture.h"
#include "support/image_text.h"
#include "support/patterns.h"
#include "support/temp_folder.h"

namespace {

using engine::LineKind;
using engine::Pass;
using engine::Phase;

struct ProgressSeen {
  Pass pass;
  int percent;
};

// Every event of one run, as told.
class Recorded final : public engine::RunEvents {
 public:
  void Line(LineKind kind, const std::string& text) override { lines.push_back({kind, text}); }
  void Progress(Pass pass, int percent) override { progress.push_back({pass, percent}); }
  void Mismatch(int address, std::uint8_t expected, std::uint8_t actual) override {
    mismatches.push_back({address, expected, actual});
  }

  std::vector<engine::ToldLine> lines;
  std::vector<ProgressSeen> progress;
  std::vector<engine::MismatchAt> mismatches;
};

class EngineRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(folder_ / "image.txt")
        << test_support::ImageText(test_support::Pattern(3), 0x000, 0x0FF);
  }

  engine::OperationReport Run(std::vector<std::string> words, Recorded& events) {
    words.insert(words.end(), {"--log", folder_ / "HidLog.txt"});
    const job::ParseResult parsed = job::ParseCommandLine(words);
    EXPECT_EQ(parsed.error, "");
    std::string error;
    const auto simulated = sim::SimulatedProgrammerSettings(parsed.options.simulation, error);
    EXPECT_TRUE(simulated.has_value()) << error;
    return engine::RunOperation(parsed.options, parsed.options, simulated, events);
  }

  TempFolder folder_;
  test_support::ScopedEnvironment configHome_{"XDG_CONFIG_HOME", folder_ / "config"};
  test_support::ScopedEnvironment home_{"HOME", folder_ / "home"};
};

// A part that keeps its contents: the first difference and the count come typed, and the
// reason is the verdict, not a line of the list or the part's CRC.
TEST_F(EngineRun, AFailedProgramTellsItsFirstDifferenceAndReasonTyped) {
  Recorded events;
  const engine::OperationReport report =
      Run({"program", "--sim-write-protect", "--sim-fill", "EE", "--file", folder_ / "image.txt"},
          events);
  EXPECT_EQ(report.status, 1);
  EXPECT_EQ(report.Result(), engine::RunResult::Fail);
  EXPECT_EQ(report.Reason(), "Program EEPROM Failed!");
  ASSERT_TRUE(report.firstMismatch.has_value());
  const test_support::Eeprom image = test_support::Pattern(3);
  EXPECT_EQ(report.firstMismatch->address, 0);
  EXPECT_EQ(report.firstMismatch->expected, image[0]);
  EXPECT_EQ(report.firstMismatch->actual, 0xEE);
  const auto differing = static_cast<int>(
      std::count_if(image.begin(), image.begin() + 0x100, [](std::uint8_t b) { return b != 0xEE; }));
  EXPECT_EQ(report.mismatches, differing);
  EXPECT_EQ(events.mismatches.size(), static_cast<std::size_t>(differing));

  // The list's lines are details; its count is a result; the CRC lines say what they are.
  const auto kinds = [&](LineKind kind) {
    return std::count_if(report.lines.begin(), report.lines.end(),
                         [&](const engine::ToldLine& line) { return line.kind == kind; });
  };
  EXPECT_EQ(kinds(LineKind::MismatchDetail), 17);  // 16 addresses and "... and N more"
  EXPECT_EQ(kinds(LineKind::Crc), 2);  // of the image file and of the part as read back
  const auto count = std::find_if(report.lines.rbegin(), report.lines.rend(),
                                  [](const engine::ToldLine& line) {
                                    return line.kind == LineKind::Result;
                                  });
  ASSERT_NE(count, report.lines.rend());
  EXPECT_EQ(count->text, std::to_string(differing) + " of 256 bytes differ");
  EXPECT_EQ(events.lines.size(), report.lines.size());
}

// With the store, the report carries the part's record as it was stored.
TEST_F(EngineRun, TheReportCarriesThePartsRecord) {
  Recorded events;
  const engine::OperationReport report =
      Run({"program", "--sim-write-protect", "--file", folder_ / "image.txt", "--station-db",
           folder_ / "station.sqlite", "--station", "bench-3"},
          events);
  EXPECT_EQ(report.status, 1);
  ASSERT_TRUE(report.record.has_value());
  EXPECT_EQ(report.record->station, "bench-3");
  EXPECT_EQ(report.record->result, station::PartResult::Fail);
  EXPECT_EQ(report.record->reason, "Program EEPROM Failed!");
  EXPECT_EQ(report.record->firstMismatch, std::optional<int>(0));
  EXPECT_EQ(report.record->mismatches, report.mismatches);
}

// A program's progress as numbers with its pass: rising, from writing to reading back, ending
// at 100.
TEST_F(EngineRun, ProgressComesAsThePassAndAPercent) {
  Recorded events;
  const engine::OperationReport report =
      Run({"program", "--simulate", "--file", folder_ / "image.txt", "--sim-report-ms", "1"},
          events);
  ASSERT_EQ(report.status, 0) << report.Reason();
  ASSERT_FALSE(events.progress.empty());
  EXPECT_TRUE(std::all_of(events.progress.begin(), events.progress.end(),
                          [](const ProgressSeen& p) { return p.pass == Pass::Program; }));
  EXPECT_TRUE(std::is_sorted(events.progress.begin(), events.progress.end(),
                             [](const ProgressSeen& a, const ProgressSeen& b) {
                               return a.percent < b.percent;
                             }));
  EXPECT_EQ(events.progress.back().percent, 100);
  EXPECT_TRUE(std::any_of(events.progress.begin(), events.progress.end(), [](const ProgressSeen& p) {
    return engine::PhaseOf(p.pass, p.percent) == Phase::Writing;
  }));
  EXPECT_EQ(engine::PhaseOf(Pass::Program, 100), Phase::ReadingBack);
  EXPECT_EQ(report.Reason(), "Program EEPROM succeeds!");
  ASSERT_TRUE(report.partCrc.has_value());
  EXPECT_FALSE(report.firstMismatch.has_value());
}

// Ends that are no part's result: the reason is the note that told why, whatever came first.
TEST_F(EngineRun, AnErrorsReasonIsTheNoteThatToldIt) {
  const struct {
    std::vector<std::string> words;
    int status;
    std::string reason;
  } cases[] = {
      {{"program", "--simulate", "--file", folder_ / "missing.txt"},
       5,
       "cannot read the image file '" + folder_ / "missing.txt" +
           "': No such file or directory"},
      {{"program", "--sim-silent", "--timeout", "0.3", "--file", folder_ / "image.txt"},
       3,
       "stopped after --timeout 0.3 s"},
      {{"program", "--sim-unplug-after", "5", "--file", folder_ / "image.txt"},
       4,
       "the programmer 1209:0001 was unplugged during the pass"},
  };
  for (const auto& c : cases) {
    Recorded events;
    const engine::OperationReport report = Run(c.words, events);
    EXPECT_EQ(report.status, c.status) << c.words[1];
    EXPECT_EQ(report.Reason(), c.reason) << c.words[1];
    ASSERT_FALSE(report.lines.empty());
    EXPECT_EQ(report.lines.back().kind, LineKind::Failure) << c.words[1];
  }
}

// The reason's rules over typed lines, with words that would fool a reader of text.
TEST(OperationReport, ReasonPicksByKindNotByWords) {
  using L = engine::ToldLine;
  const struct {
    int status;
    std::vector<L> lines;
    std::string reason;
  } cases[] = {
      // A part's value and the list of differences come before the verdict: never the reason.
      {1,
       {{LineKind::Serial, "Serial 1000 from the pool 'p' at 0x7F0-0x7F3"},
        {LineKind::Result, "Program EEPROM Failed!"},
        {LineKind::MismatchDetail, "0x0000: file 0x01, device 0xFF"}},
       "Program EEPROM Failed!"},
      // A verify lists addresses, then counts them: the count is the result.
      {1,
       {{LineKind::MismatchDetail, "0x0002: file 0x01, device 0xFF"},
        {LineKind::Result, "1 of 4 bytes differ"}},
       "1 of 4 bytes differ"},
      // An error's reason is the last note, not the dialog's message before it.
      {5,
       {{LineKind::Result, "Can't open file!"},
        {LineKind::Note, "no --file given; using 'a.txt'"},
        {LineKind::Failure, "cannot read the image file 'a.txt': denied"}},
       "cannot read the image file 'a.txt': denied"},
      // A passed part whose only result line is a text that looks like a detail.
      {0, {{LineKind::Result, "0x0000: looks like a detail"}}, "0x0000: looks like a detail"},
      // Nothing but the CRC: it is what there is.
      {0, {{LineKind::Crc, "CRC-32 0x00000000 over 0x000-0x000 of the part"}},
       "CRC-32 0x00000000 over 0x000-0x000 of the part"},
      {3, {}, ""},
  };
  for (const auto& c : cases) {
    engine::OperationReport report;
    report.status = c.status;
    report.lines = c.lines;
    EXPECT_EQ(report.Reason(), c.reason);
  }
}

// A station's events: each part's phases as the enum, its end with the report whose first
// difference the window shows.
class RecordedStation final : public engine::StationEvents {
 public:
  void Programming(const std::string&, Phase phase, int) override {
    std::lock_guard lock(mutex);
    if (phases.empty() || phases.back() != phase) phases.push_back(phase);
  }
  void PartEnded(const engine::PartResult& part, const engine::StationCounts&) override {
    std::lock_guard lock(mutex);
    parts.push_back(part);
  }
  std::mutex mutex;
  std::vector<Phase> phases;
  std::vector<engine::PartResult> parts;
};

TEST_F(EngineRun, AStationTellsPhasesAndEachPartsReport) {
  const job::ParseResult parsed = job::ParseCommandLine(
      {"program", "--loop", "--count", "2", "--sim-parts", "2", "--sim-plug-ms", "5",
       "--sim-fault-every", "2", "--sim-write-protect", "--sim-report-ms", "1", "--file",
       folder_ / "image.txt", "--log", folder_ / "HidLog.txt", "--log-dir", folder_ / "logs"});
  ASSERT_EQ(parsed.error, "");
  std::string error;
  const auto simulated = sim::SimulatedProgrammerSettings(parsed.options.simulation, error);
  ASSERT_TRUE(simulated.has_value()) << error;
  RecordedStation events;
  EXPECT_EQ(engine::RunStation(parsed.options, simulated, events), 1);
  ASSERT_EQ(events.parts.size(), 2u);
  const engine::PartResult& passed = events.parts[0];
  const engine::PartResult& failed = events.parts[1];
  EXPECT_EQ(passed.end, engine::PartEnd::Passed);
  EXPECT_EQ(failed.end, engine::PartEnd::Failed);
  EXPECT_EQ(failed.reason, "Program EEPROM Failed!");
  ASSERT_TRUE(failed.report.firstMismatch.has_value());
  EXPECT_EQ(failed.report.firstMismatch->address, 0);
  EXPECT_FALSE(passed.report.firstMismatch.has_value());
  // Each part: starting, writing, reading back.
  const std::vector<Phase> onePart{Phase::Starting, Phase::Writing, Phase::ReadingBack};
  std::vector<Phase> both = onePart;
  both.insert(both.end(), onePart.begin(), onePart.end());
  EXPECT_EQ(events.phases, both);
}

}  // namespace
