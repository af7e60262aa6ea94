// read, write and program through the real executable against the simulated programmer: exit
// status, standard output, progress, and the log, image and dump files left behind.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "cli_expectations.h"
#include "cli_process.h"
#include "support/temp_folder.h"

namespace cli_test {
namespace {

constexpr const char* kStoppedByTimeout = "dorvane-cli: stopped after --timeout 0.3 s";

struct OperationCase {
  const char* name;
  std::vector<std::string> arguments;  // run in a fresh folder holding seed.txt (Pattern())
  std::optional<std::string> imageBefore;  // image.txt's text; none: no such file
  int status;
  std::vector<std::string> out;  // "{image}" stands for image.txt's full path
  std::optional<std::string> imageAfter;  // none: image.txt as it was before
  std::vector<std::string> logHas;
  std::vector<std::string> logLacks;
  int traceLines;  // command and reply lines in the log; -1: the log is not looked at
  std::string errLastLine;  // "": nothing at all on standard error
  std::optional<std::string> dump;  // dump.txt's text, when the case asks for one
  bool logBlocked = false;  // HidLog.txt cannot be created
};
void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.name; }

const std::string kKeep = "keep me\n";
const std::string kSeed = ImageText(Pattern(), 0, 2047);
const std::string kRead = ImageText(Pattern(), 0, 0x3FF);

const OperationCase kOperationCases[] = {
    {"ReadWritesTheImageFile",
     {"read", "--file=image.txt", "--sim-seed", "seed.txt"},
     "old contents\n", 0,
     {"Read 1024 bytes (0x000-0x3FF) into {image}"},
     kRead, {"Start Reading EEPROM", "Finish EEPROM Reading"}, {},
     64 + 64, "Read EEPROM 100%", std::nullopt},
    {"ReadTakesRepliesOfFourBytes",
     {"--sim-seed", "seed.txt", "read", "--sim-chunk", "4", "--file", "image.txt"},
     std::nullopt, 0,
     {"Read 1024 bytes (0x000-0x3FF) into {image}"},
     kRead, {"Finish EEPROM Reading"}, {},
     64 + 256, "Read EEPROM 100%", std::nullopt},
    {"WriteSendsTheNamedRangeOnly",
     {"write", "--file", "image.txt", "--sim-dump", "dump.txt"},
     ImageText(Pattern(), 0x005, 0x024), 0,
     {"Wrote 32 bytes (0x005-0x024) from {image}"},
     std::nullopt, {"Start Writing EEPROM", "Finish EEPROM Writing"}, {},
     2, "Write EEPROM 100%",
     ImageText(Overlay(Filled(0xFF), Pattern(), 0x005, 0x024), 0, 2047)},
    {"ProgramWritesReadsBackAndVerifies",
     {"program", "--file", "image.txt", "--simulate", "--sim-dump", "dump.txt"},
     "# a comment line that stays\n" + kRead, 0,
     {"Program EEPROM succeeds!"},
     std::nullopt,
     {"Start Programming EEPROM and Verifying", "Finish EEPROM Writing", "Start Reading EEPROM",
      "Finish EEPROM Reading", "Start Verifying .....", "Program EEPROM succeeded"},
     {"Program EEPROM Failed!"},
     64 + 64 + 64, "Program EEPROM 100%",
     ImageText(Overlay(Filled(0xFF), Pattern(), 0, 0x3FF), 0, 2047)},
    {"ProgramFailsOnAWriteProtectedPart",
     {"program", "--file", "image.txt", "--sim-write-protect", "--sim-fill", "00", "--quiet"},
     kRead, 1,
     Concat({"Program EEPROM Failed!"}, MismatchLines(Pattern(), Filled(0x00), 0, 0x3FF)),
     std::nullopt,
     {"Verification failure at [1] byte", "Source is [0D] <==> Readback is [00]",
      "Program EEPROM Failed!"},
     {"Program EEPROM succeeded"},
     64 + 64 + 64, "", std::nullopt},
    {"SilentProgrammerIsStoppedByTimeout",
     {"read", "--file", "image.txt", "--sim-silent", "--timeout", "0.3"},
     kKeep, 3, {},
     std::nullopt, {"Start Reading EEPROM"}, {"Finish EEPROM Reading"},
     1, kStoppedByTimeout, std::nullopt},
    {"UnpluggedProgrammerEndsThePass",
     {"read", "--file", "image.txt", "--sim-unplug-after", "20", "--quiet"},
     kKeep, 4, {"USB device disconnected!"},
     std::nullopt, {"Start Reading EEPROM", "USB device disconnected"}, {"Finish EEPROM Reading"},
     // ten requests answered, the eleventh traced but never delivered
     11 + 10, "dorvane-cli: the programmer 1209:0001 was unplugged during the pass",
     std::nullopt},
    {"AbsentProgrammerFailsToConnect",
     {"read", "--file", "image.txt", "--sim-unplug-after", "0"},
     kKeep, 4, {"Fail to connect USB device!"},
     std::nullopt, {}, {"Start Reading EEPROM"},
     0, "dorvane-cli: cannot open the programmer 1209:0001: none found", std::nullopt},
    {"MissingImageFileFailsToOpen",
     {"write", "--simulate", "--file", "image.txt"},
     std::nullopt, 5, {"Fail to open input/output file!"},
     std::nullopt, {}, {"Start Writing EEPROM"},
     0, "dorvane-cli: cannot read the image file 'image.txt': No such file or directory",
     std::nullopt},
    {"BlockedLogFailsToOpen",
     {"read", "--simulate", "--file", "image.txt"},
     kKeep, 5, {"Fail to open log file!"},
     std::nullopt, {}, {},
     -1, "dorvane-cli: cannot write the log file 'HidLog.txt': is a folder", std::nullopt, true},
    // A programmer with 63-byte reports (the default has 64-byte ones).
    {"ReadFromSixtyThreeByteReportsInRepliesOfFive",
     {"read", "--file", "image.txt", "--sim-seed", "seed.txt", "--sim-report-bytes", "63",
      "--sim-chunk", "5"},
     std::nullopt, 0,
     {"Read 1024 bytes (0x000-0x3FF) into {image}"},
     kRead, {"Finish EEPROM Reading"}, {},
     // four replies per request: 5, 5, 5 and 1 bytes
     64 + 256, "Read EEPROM 100%", std::nullopt},
    {"WriteToSixtyThreeByteReports",
     {"write", "--file", "image.txt", "--sim-report-bytes", "63", "--sim-dump", "dump.txt"},
     ImageText(Pattern(), 0x100, 0x1FF), 0,
     {"Wrote 256 bytes (0x100-0x1FF) from {image}"},
     std::nullopt, {"Finish EEPROM Writing"}, {},
     16, "Write EEPROM 100%",
     ImageText(Overlay(Filled(0xFF), Pattern(), 0x100, 0x1FF), 0, 2047)},
    // Replies shorter than a whole one, at once or after the read had to wait for them: a read
    // reply is accepted only with the data bytes its status counts, a write's acknowledgement
    // only with its status byte, so the pass waits on until --timeout and stores nothing that
    // did not come.
    {"ReadTakesNoShortReply",
     {"read", "--file", "image.txt", "--sim-seed", "seed.txt", "--sim-reply-bytes", "5",
      "--timeout", "0.3"},
     kKeep, 3, {}, std::nullopt, {"Start Reading EEPROM"}, {"Finish EEPROM Reading"},
     1, kStoppedByTimeout, std::nullopt},
    {"ReadTakesNoShortReplyThatCameLater",
     {"read", "--file", "image.txt", "--sim-seed", "seed.txt", "--sim-reply-bytes", "5",
      "--sim-report-ms", "1", "--timeout", "0.3"},
     kKeep, 3, {}, std::nullopt, {"Start Reading EEPROM"}, {"Finish EEPROM Reading"},
     1, kStoppedByTimeout, std::nullopt},
    {"WriteTakesNoShortAcknowledgement",
     {"write", "--file", "image.txt", "--sim-reply-bytes", "2", "--timeout", "0.3"},
     ImageText(Pattern(), 0x000, 0x03F), 3, {}, std::nullopt, {"Start Writing EEPROM"},
     {"Finish EEPROM Writing"}, 1, kStoppedByTimeout, std::nullopt},
    {"WriteTakesNoShortAcknowledgementThatCameLater",
     {"write", "--file", "image.txt", "--sim-reply-bytes", "2", "--sim-report-ms", "1",
      "--timeout", "0.3"},
     ImageText(Pattern(), 0x000, 0x03F), 3, {}, std::nullopt, {"Start Writing EEPROM"},
     {"Finish EEPROM Writing"}, 1, kStoppedByTimeout, std::nullopt},
    // The write's acknowledgements carry their status; the read-back's replies lack data.
    {"ProgramTakesNoShortReadBackReply",
     {"program", "--file", "image.txt", "--sim-reply-bytes", "5", "--timeout", "0.3"},
     ImageText(Pattern(), 0x000, 0x03F), 3, {}, std::nullopt,
     {"Finish EEPROM Writing", "Start Reading EEPROM"}, {"Finish EEPROM Reading", "Start Verifying"},
     4 + 1, kStoppedByTimeout, std::nullopt},
    {"ProgramTakesNoShortReadBackReplyThatCameLater",
     {"program", "--file", "image.txt", "--sim-reply-bytes", "5", "--sim-report-ms", "1",
      "--timeout", "0.3"},
     ImageText(Pattern(), 0x000, 0x03F), 3, {}, std::nullopt,
     {"Finish EEPROM Writing", "Start Reading EEPROM"}, {"Finish EEPROM Reading", "Start Verifying"},
     4 + 1, kStoppedByTimeout, std::nullopt},
};

std::string WithImagePath(std::string text, const std::string& image) {
  const std::string mark = "{image}";
  if (const auto at = text.find(mark); at != std::string::npos) {
    text.replace(at, mark.size(), image);
  }
  return text;
}

int TraceLines(const std::string& log) {
  static const std::regex kTrace("([0-9A-F]{2}, )+");
  int count = 0;
  for (const std::string& line : SplitLines(log)) count += std::regex_match(line, kTrace) ? 1 : 0;
  return count;
}

// Progress lines name the button and rise strictly: one line per change of the percentage.
void ExpectProgressLines(const std::vector<std::string>& lines) {
  static const std::regex kProgress("(Read|Write|Program) EEPROM (\\d+)%");
  int previous = -1;
  for (const std::string& line : lines) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, kProgress)) << line;
    const int percent = std::stoi(match[2]);
    EXPECT_GT(percent, previous) << line;
    EXPECT_LE(percent, 100);
    previous = percent;
  }
}

class Operations : public ::testing::TestWithParam<OperationCase> {};

TEST_P(Operations, LeaveTheExpectedOutputAndFiles) {
  const OperationCase& c = GetParam();
  TempFolder folder;
  const std::string image = folder / "image.txt";
  WriteText(folder / "seed.txt", kSeed);
  if (c.imageBefore) WriteText(image, *c.imageBefore);
  if (c.logBlocked) std::filesystem::create_directory(folder / "HidLog.txt");

  // The progress lines are part of what is looked at; standard error is no terminal here.
  std::vector<std::string> arguments = c.arguments;
  arguments.push_back("--progress");
  const CliResult result = RunCli(arguments, folder / "");
  EXPECT_EQ(result.status, c.status) << result.err;

  std::vector<std::string> out;
  for (const std::string& line : c.out) out.push_back(WithImagePath(line, image));
  EXPECT_EQ(LinesBesideCrc(result.out), out);

  const std::optional<std::string> imageAfter = c.imageAfter ? c.imageAfter : c.imageBefore;
  EXPECT_EQ(ReadText(image), imageAfter.value_or("<missing>"));

  if (c.traceLines >= 0) {
    const std::string log = ReadText(folder / "HidLog.txt");
    EXPECT_EQ(TraceLines(log), c.traceLines);
    for (const std::string& line : c.logHas) {
      EXPECT_NE(log.find(line + "\n"), std::string::npos) << line;
    }
    for (const std::string& line : c.logLacks) {
      EXPECT_EQ(log.find(line), std::string::npos) << line;
    }
  }

  std::vector<std::string> err = SplitLines(result.err);
  if (c.errLastLine.empty()) {
    EXPECT_EQ(result.err, "");
  } else {
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), c.errLastLine);
    if (err.back().rfind("dorvane-cli:", 0) == 0) err.pop_back();
    ExpectProgressLines(err);
  }

  if (c.dump) {
    EXPECT_EQ(ReadText(folder / "dump.txt"), *c.dump);
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Operations, ::testing::ValuesIn(kOperationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C and SIGTERM act as Stop while the worker waits on a programmer that never answers.
class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, StopsThePassAndLeavesTheImageFile) {
  TempFolder folder;
  const std::string image = ImageText(Pattern(), 0, 31);
  WriteText(folder / "image.txt", image);

  // The timeout only ends a run whose signal went unseen.
  CliProcess process({"write", "--file", "image.txt", "--sim-silent", "--timeout", "20",
                      "--progress"},
                     folder / "");
  ASSERT_TRUE(process.Started());
  // The first request is out; its acknowledgement never comes.
  ASSERT_TRUE(process.WaitForError("Write EEPROM 50%\n"));
  process.Signal(GetParam());
  const CliResult result = process.Finish();

  EXPECT_EQ(result.status, 3) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(SplitLines(result.err).back(), std::string("dorvane-cli: stopped by ") +
                                           (GetParam() == SIGINT ? "SIGINT" : "SIGTERM"));
  EXPECT_EQ(ReadText(folder / "image.txt"), image);
  const std::string log = ReadText(folder / "HidLog.txt");
  EXPECT_NE(log.find("Start Writing EEPROM\n"), std::string::npos);
  EXPECT_EQ(log.find("Finish EEPROM Writing"), std::string::npos);
  EXPECT_EQ(TraceLines(log), 1);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, StopSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                           return info.param == SIGINT ? "SIGINT" : "SIGTERM";
                         });

// What is not typed comes from the saved settings, else the defaults; nothing is ever saved.
TEST(CommandLineSettings, AreReadButNeverSaved) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "home");
  const std::string ini = folder / "config/Dorvane/Dorvane.ini";

  CliResult result = RunCli({"read", "--simulate", "--quiet"}, folder / "");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(LinesBesideCrc(result.out), std::vector<std::string>{"Read 1024 bytes (0x000-0x3FF) into " +
                                                        folder / "home/Eeprom_read.txt"});
  EXPECT_EQ(ReadText(folder / "home/Eeprom_read.txt"), ImageText(Filled(0xFF), 0, 0x3FF));
  EXPECT_FALSE(std::filesystem::exists(ini));

  std::filesystem::create_directories(folder / "config/Dorvane");
  const std::string saved =
      "[Dorvane]\nVendorID=BEEF\nProductID=0x0002\nFileName=" + folder / "saved.txt" + "\n";
  WriteText(ini, saved);
  result = RunCli({"read", "--simulate", "--quiet"}, folder / "");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadText(folder / "saved.txt"), ImageText(Filled(0xFF), 0, 0x3FF));

  result = RunCli({"read", "--simulate", "--quiet", "--file", "typed.txt", "--vid", "1"},
                  folder / "");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadText(folder / "typed.txt"), ImageText(Filled(0xFF), 0, 0x3FF));
  EXPECT_EQ(ReadText(ini), saved);
}

}  // namespace
}  // namespace cli_test
