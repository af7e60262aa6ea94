// What the operator reads: each operation's own result, the reason a run stopped or failed
// (also with --quiet), short usage errors, the file used when none was named, and progress only
// where someone watches it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_expectations.h"
#include "cli_process.h"
#include "support/temp_folder.h"

namespace cli_test {
namespace {

struct MessageCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string out;  // {folder} stands for the test's folder, {/} for the path separator, {saved}
                    // for the image file the dialog uses when none was saved
  std::string err;
};
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

const MessageCase kMessageCases[] = {
    {"EraseTellsItsOwnResult", {"erase", "--simulate"}, 0,
     "Erased 2048 bytes (0x000-0x7FF) to 0xFF\n", ""},
    {"EraseOfOneByte", {"erase", "--simulate", "--range", "5-5", "--fill", "A5"}, 0,
     "Erased 1 byte (0x005-0x005) to 0xA5\n", ""},
    {"EraseThatFailed", {"erase", "--sim-write-protect", "--sim-fill", "00", "--range", "0-0"}, 1,
     "Erase failed: 1 byte (0x000-0x000) did not all read back as 0xFF\n"
     "0x0000: fill 0xFF, device 0x00\n"
     "1 of 1 byte differs\n",
     ""},
    {"BlankOneByte", {"blank-check", "--simulate", "--range", "7-7"}, 0,
     "Blank: 1 byte (0x007-0x007) is 0xFF\n", ""},
    {"NotBlankOneByte", {"blank-check", "--sim-fill", "00", "--range", "7-7"}, 1,
     "Not blank: 0x0007 holds 0x00; 1 of 1 byte (0x007-0x007) is not 0xFF\n", ""},
    {"ReadbackUnwritableInTheResultLine",
     {"program", "--simulate", "--file", "image.txt", "--readback", "nowhere/rb.txt"}, 5,
     "Program EEPROM succeeds! (cannot write the --readback file 'nowhere/rb.txt': No such file "
     "or directory)\n",
     "dorvane-cli: cannot write the --readback file 'nowhere/rb.txt': No such file or "
     "directory\n"},
    {"QuietStillTellsTheStop", {"read", "--sim-silent", "--timeout", "0.2", "--quiet", "--file",
                                "t.txt"}, 3, "",
     "dorvane-cli: stopped after --timeout 0.2 s\n"},
    {"QuietStillTellsTheFailure", {"write", "--simulate", "--quiet", "--file", "missing.txt"}, 5,
     "Fail to open input/output file!\n",
     "dorvane-cli: cannot read the image file 'missing.txt': No such file or directory\n"},
    {"UsageErrorIsShort", {"read", "--frobnicate"}, 2, "",
     "dorvane-cli: unknown option '--frobnicate'\nTry 'dorvane-cli --help'\n"},
    {"ReversedRange", {"read", "--range", "200-100"}, 2, "",
     "dorvane-cli: --range '200-100' is reversed: FIRST must not lie past LAST\n"
     "Try 'dorvane-cli --help'\n"},
    {"SavedFileIsNamed", {"read", "--simulate"}, 0,
     "Read 1024 bytes (0x000-0x3FF) into {saved}\n",
     "dorvane-cli: no --file given; using '{saved}', the dialog's saved image file\n"},
    {"NoProgressLinesForALogFile", {"read", "--simulate", "--file", "t.txt"}, 0,
     "Read 1024 bytes (0x000-0x3FF) into {folder}{/}t.txt\n", ""},
};

#ifdef _WIN32
// The dialog's default, as on Windows: the root of drive C.
constexpr const char* kSavedImage = "C:\\Eeprom_read.txt";
constexpr const char* kSeparator = "\\";
#else
// The dialog's default, as on Linux: in the home folder (the test's own).
constexpr const char* kSavedImage = "{folder}/home/Eeprom_read.txt";
constexpr const char* kSeparator = "/";
#endif

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string InFolder(std::string text, const std::string& folder) {
  text = Replaced(text, "{saved}", kSavedImage);
  text = Replaced(text, "{/}", kSeparator);
  return Replaced(text, "{folder}", folder);
}

class Messages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(Messages, SayWhatHappened) {
  const MessageCase& c = GetParam();
  TempFolder folder;
  std::filesystem::create_directory(folder / "home");
  WriteText(folder / "image.txt", ImageText(Pattern(), 0, 0x3F));
  const std::string path = std::filesystem::path(folder / "").parent_path().string();

  const CliResult result = RunCli(c.arguments, folder / "");

  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(WithoutCrcLines(result.out), InFolder(c.out, path));
  EXPECT_EQ(result.err, InFolder(c.err, path));
}

// Asked for, the progress comes as lines (which percentages a busy machine shows may vary).
TEST(Progress, LinesWhenAskedFor) {
  TempFolder folder;
  WriteText(folder / "image.txt", ImageText(Pattern(), 0, 0x3F));
  const CliResult result =
      RunCli({"write", "--simulate", "--file", "image.txt", "--progress"}, folder / "");
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = SplitLines(result.err);
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.rfind("Write EEPROM ", 0) == 0 && line.back() == '%') << line;
  }
  EXPECT_EQ(lines.back(), "Write EEPROM 100%");
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Messages, ::testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cli_test
