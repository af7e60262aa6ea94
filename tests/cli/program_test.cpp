// program through the real executable: it writes the image file's range, reads back exactly that
// range, verifies it, never rewrites the image file, and hands the read-back to --readback.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli_expectations.h"
#include "cli_process.h"
#include "support/temp_folder.h"

namespace cli_test {
namespace {

struct ProgramCase {
  const char* name;
  int first;  // the image file names Pattern() from first to last
  int last;
  std::optional<Eeprom> writeProtected;  // a part that keeps these contents whatever is written
  int mismatch;  // the first differing address, -1 when the read-back matches
};
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

// A part that already holds the image but for one byte, and cannot be written.
Eeprom OneByteOff(int first, int last, int address) {
  Eeprom part = Overlay(Filled(0xFF), Pattern(), first, last);
  part[address] ^= 0x01;
  return part;
}

const ProgramCase kProgramCases[] = {
    {"FirstTwoBytes", 0x000, 0x001, std::nullopt, -1},
    {"OneBlock", 0x100, 0x1FF, std::nullopt, -1},
    {"AcrossTheFirstKiB", 0x3F0, 0x40F, std::nullopt, -1},
    {"LastBytes", 0x7F0, 0x7FF, std::nullopt, -1},
    {"Whole2KiB", 0x000, 0x7FF, std::nullopt, -1},
    {"WriteProtectedPart", 0x100, 0x1FF, Filled(0xFF), 0x100},
    {"PartDiffersInOneByte", 0x3F0, 0x40F, OneByteOff(0x3F0, 0x40F, 0x405), 0x405},
};

std::string Formatted(const char* format, int a, int b = 0) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

class Program : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(Program, VerifiesTheWrittenRangeAndLeavesTheSourceFile) {
  const ProgramCase& c = GetParam();
  TempFolder folder;
  const std::string source = "# image under test\r\n" + ImageText(Pattern(), c.first, c.last);
  WriteText(folder / "image.txt", source);
  std::vector<std::string> arguments{"program", "--file", "image.txt", "--readback",
                                     "readback.txt", "--quiet"};
  if (c.writeProtected) {
    WriteText(folder / "part.txt", ImageText(*c.writeProtected, 0, 2047));
    arguments.insert(arguments.end(), {"--sim-write-protect", "--sim-seed", "part.txt"});
  } else {
    arguments.push_back("--simulate");
  }

  const CliResult result = RunCli(arguments, folder / "");

  const bool matches = c.mismatch < 0;
  EXPECT_EQ(result.status, matches ? 0 : 1) << result.err;
  const Eeprom part = c.writeProtected.value_or(Overlay(Filled(0xFF), Pattern(), 0, 2047));
  // A failure lists every differing address after the dialog's message.
  EXPECT_EQ(LinesBesideCrc(result.out),
            Concat({matches ? "Program EEPROM succeeds!" : "Program EEPROM Failed!"},
                   MismatchLines(Pattern(), part, c.first, c.last)));
  EXPECT_EQ(ReadText(folder / "image.txt"), source);

  EXPECT_EQ(ReadText(folder / "readback.txt"), WrittenAsText(ImageText(part, c.first, c.last)));

  std::vector<std::string> verification{"Start Verifying ....."};
  if (matches) {
    verification.push_back("Program EEPROM succeeded");
  } else {
    verification.push_back(Formatted("Verification failure at [%d] byte", c.mismatch));
    verification.push_back(Formatted("Source is [%02X] <==> Readback is [%02X]",
                                     Pattern()[c.mismatch], part[c.mismatch]));
    verification.push_back("Program EEPROM Failed!");
  }
  const std::vector<std::string> log = SplitLines(ReadAsText(folder / "HidLog.txt"));
  ASSERT_GE(log.size(), verification.size());
  EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(verification.size()), log.end()),
            verification);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Program, ::testing::ValuesIn(kProgramCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A read-back that never completed writes no --readback file.
TEST(ProgramReadback, NotWrittenWhenTheOperationEndsEarly) {
  TempFolder folder;
  WriteText(folder / "image.txt", ImageText(Pattern(), 0, 0x3F));
  WriteText(folder / "readback.txt", "older read-back\n");
  const CliResult result = RunCli({"program", "--file", "image.txt", "--readback",
                                   "readback.txt", "--quiet", "--sim-unplug-after", "10"},
                                  folder / "");
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(SplitLines(result.out), std::vector<std::string>{"USB device disconnected!"});
  EXPECT_EQ(ReadText(folder / "readback.txt"), "older read-back\n");
}

}  // namespace
}  // namespace cli_test
