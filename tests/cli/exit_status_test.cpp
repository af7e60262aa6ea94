// What a production line acts on: the exit status of each way a run can end, and the one line on
// standard error that names the file or programmer and the reason.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_expectations.h"
#include "cli_process.h"
#include "support/temp_folder.h"

namespace cli_test {
namespace {

// One run of the tool: its arguments, the exit status it must end with, and how the last line of
// standard error must begin, since the check is a prefix match and not equality.
struct StatusCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string errLastLine;  // "": nothing on standard error
};
// Lets gtest name a failing case by its name rather than printing the whole struct.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

// Cases are grouped by exit status, 0 to 5; the file names refer to what the test builds in its
// folder, while missing.txt, missing.hex and the nowhere folder are never created.
const StatusCase kStatusCases[] = {
    // 0: done.
    {"Programmed", {"program", "--simulate", "--file", "image.txt"}, 0, ""},
    {"Erased", {"erase", "--simulate"}, 0, ""},
    // 1: the part failed.
    {"VerificationMismatch",
     {"program", "--sim-write-protect", "--sim-fill", "00", "--file", "image.txt"}, 1, ""},
    {"VerifyFindsDifferences", {"verify", "--sim-fill", "00", "--file", "image.txt"}, 1, ""},
    {"NotBlank", {"blank-check", "--sim-fill", "00"}, 1, ""},
    {"EraseRefused", {"erase", "--sim-write-protect", "--sim-fill", "00"}, 1, ""},
    // 2: bad usage.
    {"UnknownOption", {"read", "--frobnicate"}, 2, "Try 'dorvane-cli --help'"},
    // 3: stopped.
    {"Timeout", {"read", "--sim-silent", "--timeout", "0.2", "--file", "t.txt"}, 3,
     "dorvane-cli: stopped after --timeout 0.2 s"},
    // 4: the programmer.
    {"NoProgrammer", {"read", "--sim-unplug-after", "0", "--file", "t.txt"}, 4,
     "dorvane-cli: cannot open the programmer 1209:0001: none found"},
    {"NoProgrammerAtThePath", {"read", "--simulate", "--path", "sim:7", "--file", "t.txt"}, 4,
     "dorvane-cli: cannot open the programmer sim:7 (1209:0001): none found"},
    {"UnpluggedDuringARead", {"read", "--sim-unplug-after", "20", "--file", "t.txt"}, 4,
     "dorvane-cli: the programmer 1209:0001 was unplugged during the pass"},
    {"UnpluggedDuringAnErase", {"erase", "--sim-unplug-after", "20"}, 4,
     "dorvane-cli: the programmer 1209:0001 was unplugged during the pass"},
    // 5: a file.
    {"ImageMissing", {"write", "--simulate", "--file", "missing.txt"}, 5,
     "dorvane-cli: cannot read the image file 'missing.txt': No such file or directory"},
    {"ImageMissingIntelHex", {"verify", "--simulate", "--file", "missing.hex"}, 5,
     "dorvane-cli: cannot read the image file 'missing.hex': No such file or directory"},
    {"ImageIsAFolder", {"program", "--simulate", "--file", "folder"}, 5,
     "dorvane-cli: cannot read the image file 'folder': is a folder"},
    {"ImageIsAFifo", {"write", "--simulate", "--file", "fifo"}, 5,
     "dorvane-cli: cannot read the image file 'fifo': is not a regular file"},
    {"ImageHeldByAnother", {"write", "--simulate", "--file", "held.txt"}, 5,
     "dorvane-cli: cannot read the image file 'held.txt': is held open by another program"},
    {"ImageHasABadLine", {"write", "--simulate", "--file", "bad.txt"}, 5,
     "dorvane-cli: cannot read the image file 'bad.txt': line 2: "},
    {"ImageHasNoData", {"program", "--simulate", "--file", "empty.txt"}, 5,
     "dorvane-cli: cannot read the image file 'empty.txt': holds no EEPROM data"},
    {"ReadIntoAMissingFolder", {"read", "--simulate", "--file", "nowhere/t.txt"}, 5,
     "dorvane-cli: cannot write the image file 'nowhere/t.txt': No such file or directory"},
    {"ReadIntoAFolder", {"read", "--simulate", "--file", "folder"}, 5,
     "dorvane-cli: cannot write the image file 'folder': is a folder"},
    {"ReadBinaryIntoAMissingFolder", {"read", "--simulate", "--file", "nowhere/t.bin"}, 5,
     "dorvane-cli: cannot write the image file 'nowhere/t.bin': No such file or directory"},
    {"ImageIsTheLog", {"write", "--simulate", "--file", "HidLog.txt"}, 5,
     "dorvane-cli: cannot use the image file 'HidLog.txt': is the log file"},
    {"LogInAMissingFolder",
     {"read", "--simulate", "--file", "t.txt", "--log", "nowhere/HidLog.txt"}, 5,
     "dorvane-cli: cannot write the log file 'nowhere/HidLog.txt': No such file or directory"},
    {"LogIsAFolder", {"erase", "--simulate", "--log", "folder"}, 5,
     "dorvane-cli: cannot write the log file 'folder': is a folder"},
    {"ReadbackInAMissingFolder",
     {"program", "--simulate", "--file", "image.txt", "--readback", "nowhere/rb.txt"}, 5,
     "dorvane-cli: cannot write the --readback file 'nowhere/rb.txt': No such file or directory"},
    {"ReadbackIsTheImage",
     {"program", "--simulate", "--file", "image.txt", "--readback", "image.txt"}, 5,
     "dorvane-cli: cannot write the --readback file 'image.txt': is the image file"},
    {"DumpInAMissingFolder", {"erase", "--simulate", "--sim-dump", "nowhere/d.txt"}, 5,
     "dorvane-cli: cannot write the --sim-dump file 'nowhere/d.txt'"},
};

class ExitStatus : public ::testing::TestWithParam<StatusCase> {};

// Each case runs in a fresh temporary folder, so no file left by one case can change another's
// result.
TEST_P(ExitStatus, TellsHowTheRunEnded) {
  const StatusCase& c = GetParam();
  TempFolder folder;
  // A valid image of the pattern over 0x00-0x3F, for the cases that must get past reading the
  // image.
  WriteText(folder / "image.txt", ImageText(Pattern(), 0, 0x3F));
  WriteText(folder / "bad.txt", "0x0000 0x01\n0x0001 0x\n");
  // Only a comment line, so the file parses but yields no EEPROM bytes.
  WriteText(folder / "empty.txt", "# nothing here\n");
  // The content is valid, so only the lock taken below can make reading it fail.
  WriteText(folder / "held.txt", "0x0000 0x01\n");
  // The log file exists, so ImageIsTheLog fails because the file is the log, not because it is
  // missing.
  WriteText(folder / "HidLog.txt", "");
  std::filesystem::create_directory(folder / "folder");
  // Asserted so that a fifo that could not be made fails the setup instead of showing up as a
  // wrong ImageIsAFifo result.
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  // Another program writing the file holds it as a writer does.
  FILE* writer = std::fopen((folder / "held.txt").c_str(), "r+");
  ASSERT_NE(writer, nullptr);
  // An exclusive flock on the open descriptor; it lasts until the fclose below, so it covers the
  // child's whole run.
  ASSERT_EQ(::flock(fileno(writer), LOCK_EX), 0);

  // RunCli waits for the child to end, so the lock is still held while the tool tries held.txt.
  const CliResult result = RunCli(c.arguments, folder / "");
  std::fclose(writer);

  // Both streams are printed on a mismatch so the reason for an unexpected status shows in the
  // failure.
  EXPECT_EQ(result.status, c.status) << result.out << result.err;
  const std::vector<std::string> err = SplitLines(result.err);
  // An empty expectation requires standard error to be entirely empty, not merely to end without a
  // matching line.
  if (c.errLastLine.empty()) {
    EXPECT_EQ(result.err, "");
  } else {
    // Asserted rather than expected, so back() is never called on an empty vector.
    ASSERT_FALSE(err.empty());
    // A bad line's reason is the image reader's own.
    EXPECT_EQ(err.back().rfind(c.errLastLine, 0), 0u) << err.back();
  }
}

// Each instance takes its case's name, which gtest requires to contain only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(CommandLine, ExitStatus, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cli_test
