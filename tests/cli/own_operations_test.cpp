// The command line's own operations through the real executable against the simulated
// programmer, in each image format: reads of a range, writes and Program from binary and Intel
// HEX files, verify, blank-check, erase, changed-only writes, and files that are refused.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "cli_expectations.h"
#include "cli_process.h"
#include "support/temp_folder.h"

namespace cli_test {
namespace {

enum class Format { Text, Bin, Ihex };

// An image file's bytes in each format, written here independently of the product's writers.
std::string FileOf(Format format, const Eeprom& image, int first, int last) {
  if (format == Format::Text) return ImageText(image, first, last);
  if (format == Format::Bin) {
    return std::string(reinterpret_cast<const char*>(image.data() + first),
                       static_cast<std::size_t>(last - first + 1));
  }
  std::string text;
  char record[64];
  for (int address = first; address <= last; address += 16) {
    const int length = std::min(16, last - address + 1);
    int sum = length + (address >> 8) + (address & 0xFF);
    std::snprintf(record, sizeof record, ":%02X%04X00", length, address);
    text += record;
    for (int i = 0; i < length; ++i) {
      std::snprintf(record, sizeof record, "%02X", image[address + i]);
      text += record;
      sum += image[address + i];
    }
    std::snprintf(record, sizeof record, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    text += record;
  }
  return text + ":00000001FF\n";
}

// Pattern() with two bytes changed: in the request at 0x010 and in the one at 0x2A0.
Eeprom TwoBytesOff() {
  Eeprom image = Pattern();
  image[0x013] ^= 0xFF;
  image[0x2A5] ^= 0x01;
  return image;
}

struct FormatCase {
  const char* name;
  std::vector<std::string> arguments;  // in a folder holding seed.txt (Pattern()); --quiet added
  std::string file;                     // the image file's name, "" for none
  std::optional<std::string> before;    // its contents before; none: no such file
  int status;
  std::vector<std::string> out;          // "{file}" stands for the image file's full path
  std::optional<std::string> after;      // its contents after; none: as before
  std::optional<Eeprom> part;            // the EEPROM afterwards (--sim-dump)
  int writeRequests = -1;                // command reports of each kind in the log; -1: no log
  int readRequests = -1;
  std::string err = {};                  // what standard error must say, if anything
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

const Eeprom kSeed = Pattern();
const Eeprom kErased = Filled(0xFF);

const FormatCase kFormatCases[] = {
    // Reads write exactly the range, in the format the name or --format says.
    {"ReadTextRange", {"read", "--range", "100-1ff", "--sim-seed", "seed.txt"}, "image.txt",
     std::nullopt, 0, {"Read 256 bytes (0x100-0x1FF) into {file}"},
     FileOf(Format::Text, kSeed, 0x100, 0x1FF), kSeed, 0, 16},
    {"ReadBinary", {"read", "--sim-seed", "seed.txt"}, "image.bin", "old", 0,
     {"Read 1024 bytes (0x000-0x3FF) into {file}"}, FileOf(Format::Bin, kSeed, 0, 0x3FF), kSeed,
     0, 64},
    {"ReadIntelHexWholePart", {"read", "--range", "0x000-0x7FF", "--sim-seed", "seed.txt"},
     "image.hex", std::nullopt, 0, {"Read 2048 bytes (0x000-0x7FF) into {file}"},
     FileOf(Format::Ihex, kSeed, 0, 0x7FF), kSeed, 0, 128},
    // --format is also the seed's and the dump's format, so this part is filled, not seeded.
    {"ReadIntelHexByOption", {"read", "--format", "ihex", "--range", "7F8-7FF", "--sim-fill",
                              "5A"},
     "image.dat", std::nullopt, 0, {"Read 8 bytes (0x7F8-0x7FF) into {file}"},
     FileOf(Format::Ihex, Filled(0x5A), 0x7F8, 0x7FF), std::nullopt, 0, 1},
    // Writes send the file's range and nothing else.
    {"WriteBinary", {"write", "--simulate"}, "image.bin", FileOf(Format::Bin, kSeed, 0, 0x3FF), 0,
     {"Wrote 1024 bytes (0x000-0x3FF) from {file}"}, std::nullopt,
     Overlay(kErased, kSeed, 0, 0x3FF), 64, 0},
    {"WriteBinaryAtOffset", {"write", "--simulate", "--offset", "700"}, "image.bin",
     FileOf(Format::Bin, kSeed, 0x700, 0x7FF), 0, {"Wrote 256 bytes (0x700-0x7FF) from {file}"},
     std::nullopt, Overlay(kErased, kSeed, 0x700, 0x7FF), 16, 0},
    {"WriteIntelHex", {"write", "--simulate"}, "image.ihex",
     FileOf(Format::Ihex, kSeed, 0x3F0, 0x40E), 0, {"Wrote 31 bytes (0x3F0-0x40E) from {file}"},
     std::nullopt, Overlay(kErased, kSeed, 0x3F0, 0x40E), 2, 0},
    {"ProgramIntelHex", {"program", "--simulate"}, "image.hex",
     FileOf(Format::Ihex, kSeed, 0x000, 0x7FF), 0, {"Program EEPROM succeeds!"}, std::nullopt,
     kSeed, 128, 128},
    {"ProgramBinaryOnAWriteProtectedPart", {"program", "--sim-write-protect"}, "image.bin",
     FileOf(Format::Bin, kSeed, 0, 0x3FF), 1,
     Concat({"Program EEPROM Failed!"}, MismatchLines(kSeed, kErased, 0, 0x3FF)), std::nullopt,
     kErased, 64, 64},
    // verify reads the file's range back and writes nothing.
    {"VerifyEqualBinary", {"verify", "--sim-seed", "seed.txt"}, "image.bin",
     FileOf(Format::Bin, kSeed, 0, 0x3FF), 0, {"Verified 1024 bytes (0x000-0x3FF) against {file}"},
     std::nullopt, kSeed, 0, 64},
    {"VerifyUnequalText", {"verify", "--sim-seed", "seed.txt"}, "image.txt",
     FileOf(Format::Text, TwoBytesOff(), 0x010, 0x2AF), 1,
     {"0x0013: file 0x08, device 0xF7", "0x02A5: file 0x2A, device 0x2B", "2 of 672 bytes differ"},
     std::nullopt, kSeed, 0, 42},
    {"VerifyManyDifferIntelHex", {"verify", "--simulate"}, "image.hex",
     FileOf(Format::Ihex, kSeed, 0, 0x3FF), 1, MismatchLines(kSeed, kErased, 0, 0x3FF),
     std::nullopt, kErased, 0, 64},
    // blank-check and erase cover the whole part unless told otherwise.
    {"BlankCheckErased", {"blank-check", "--simulate"}, "", std::nullopt, 0,
     {"Blank: 2048 bytes (0x000-0x7FF) are all 0xFF"}, std::nullopt, kErased, 0, 128},
    {"BlankCheckWritten", {"blank-check", "--sim-seed", "seed.txt"}, "", std::nullopt, 1,
     {"Not blank: 0x0000 holds 0x00; 2040 of 2048 bytes (0x000-0x7FF) are not 0xFF"},
     std::nullopt, kSeed, 0, 128},
    {"EraseWithAFill", {"erase", "--range", "100-1FF", "--fill", "5a", "--sim-seed", "seed.txt"},
     "", std::nullopt, 0, {"Erased 256 bytes (0x100-0x1FF) to 0x5A"},
     std::nullopt, Overlay(kSeed, Filled(0x5A), 0x100, 0x1FF), 16, 16},
    {"BlankCheckOfAnErasedRange", {"blank-check", "--range", "100-1FF", "--sim-seed",
                                       "erased-block.txt"},
     "", std::nullopt, 0, {"Blank: 256 bytes (0x100-0x1FF) are all 0xFF"}, std::nullopt,
     Overlay(kSeed, kErased, 0x100, 0x1FF), 0, 16},
    {"EraseAWriteProtectedPart", {"erase", "--range", "0-F", "--sim-write-protect",
                                  "--sim-seed", "seed.txt"},
     "", std::nullopt, 1,
     Concat({"Erase failed: 16 bytes (0x000-0x00F) did not all read back as 0xFF"},
            MismatchLines(kErased, kSeed, 0, 0xF, "fill")),
     std::nullopt, kSeed, 1, 1},
    // Changed-only writes send the requests that differ from what the part holds.
    {"WriteChangedOnlyText", {"write", "--changed-only", "--sim-seed", "seed.txt"}, "image.txt",
     FileOf(Format::Text, TwoBytesOff(), 0, 0x3FF), 0,
     {"Wrote 1024 bytes (0x000-0x3FF) from {file}",
      "Changed only: 2 of 64 requests written, 62 already matched"},
     std::nullopt, Overlay(kSeed, TwoBytesOff(), 0, 0x3FF), 2, 64},
    {"ProgramChangedOnlyBinary", {"program", "--changed-only", "--sim-seed", "seed.txt"},
     "image.bin", FileOf(Format::Bin, TwoBytesOff(), 0, 0x3FF), 0,
     {"Program EEPROM succeeds!", "Changed only: 2 of 64 requests written, 62 already matched"},
     std::nullopt, Overlay(kSeed, TwoBytesOff(), 0, 0x3FF), 2, 128},
    {"WriteChangedOnlyNothingDiffers", {"write", "--changed-only", "--sim-seed", "seed.txt"},
     "image.hex", FileOf(Format::Ihex, kSeed, 0x005, 0x024), 0,
     {"Wrote 32 bytes (0x005-0x024) from {file}",
      "Changed only: 0 of 2 requests written, 2 already matched"},
     std::nullopt, kSeed, 0, 2},
    // Bad files are refused before anything is sent.
    {"IntelHexWithABadChecksum", {"program", "--simulate"}, "image.hex",
     ":0100000011EE\n:0100010022DD\n:00000001FF\n", 5, {"Bad line 2 in input file!"},
     std::nullopt, kErased, -1, -1},
    {"BinaryLargerThanThePart", {"write", "--simulate", "--offset", "0x001"}, "image.bin",
     std::string(2048, 'x'), 5,
     {"Bad input file!"}, std::nullopt, kErased, -1, -1,
     "'image.bin': holds more than the 2047 bytes from 0x001 to 0x7FF"},
    {"EmptyBinary", {"verify", "--simulate"}, "image.bin", "", 5,
     {"No EEPROM data in input file!"}, std::nullopt, kErased, -1, -1},
};

std::string WithFile(std::string text, const std::string& file) {
  if (const auto at = text.find("{file}"); at != std::string::npos) text.replace(at, 6, file);
  return text;
}


class OwnOperations : public ::testing::TestWithParam<FormatCase> {};

TEST_P(OwnOperations, LeaveTheExpectedOutputFilesAndPart) {
  const FormatCase& c = GetParam();
  TempFolder folder;
  WriteText(folder / "seed.txt", ImageText(kSeed, 0, 2047));
  WriteText(folder / "erased-block.txt",
            ImageText(Overlay(kSeed, kErased, 0x100, 0x1FF), 0, 2047));
  const std::string file = c.file.empty() ? "" : folder / c.file;
  if (c.before) WriteText(file, *c.before);
  std::vector<std::string> arguments = c.arguments;
  arguments.insert(arguments.end(), {"--quiet", "--sim-dump", "dump.txt"});
  if (!c.file.empty()) arguments.insert(arguments.end(), {"--file", c.file});

  const CliResult result = RunCli(arguments, folder / "");

  EXPECT_EQ(result.status, c.status) << result.err;
  std::vector<std::string> out;
  for (const std::string& line : c.out) out.push_back(WithFile(line, file));
  EXPECT_EQ(LinesBesideCrc(result.out), out);
  EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
  if (!c.file.empty()) {
    EXPECT_EQ(ReadText(file), c.after ? AsWritten(c.file, *c.after) : c.before.value_or("<missing>"));
  }
  if (c.part) {
    EXPECT_EQ(ReadText(folder / "dump.txt"), WrittenAsText(ImageText(*c.part, 0, 2047)));
  }
  const std::string log = ReadAsText(folder / "HidLog.txt");
  if (c.writeRequests < 0) {
    EXPECT_EQ(CountCommandLines(log, "00, "), 0) << "nothing is sent";
  } else {
    EXPECT_EQ(CountCommandLines(log, "00, 12, "), c.writeRequests);
    EXPECT_EQ(CountCommandLines(log, "00, 56, "), c.readRequests);
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, OwnOperations, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A changed-only operation is one operation: one log, the read first, then the write.
TEST(ChangedOnly, KeepsTheFirstReadAndTheWriteInOneLog) {
  TempFolder folder;
  WriteText(folder / "seed.txt", ImageText(kSeed, 0, 2047));
  WriteText(folder / "image.txt", FileOf(Format::Text, TwoBytesOff(), 0x000, 0x01F));
  const CliResult result = RunCli({"program", "--changed-only", "--sim-seed", "seed.txt",
                                   "--file", "image.txt", "--progress"},
                                  folder / "");
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> steps;
  for (const std::string& line : SplitLines(ReadAsText(folder / "HidLog.txt"))) {
    if (line.rfind("00, 12, ", 0) == 0) {
      steps.push_back("write " + line.substr(12, 2));  // the request's address byte
    } else if (line.rfind("00, ", 0) != 0) {
      steps.push_back(line);
    }
  }
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "Start Reading EEPROM", "Finish EEPROM Reading",
                       "Start Programming EEPROM and Verifying", "Start Writing EEPROM",
                       "write 10", "Finish EEPROM Writing", "Start Reading EEPROM",
                       "Finish EEPROM Reading", "Start Verifying .....",
                       "Program EEPROM succeeded"}));
  // Progress names each pass, as it runs.
  const std::regex kProgress("(Read|Program) EEPROM \\d+%");
  for (const std::string& line : SplitLines(result.err)) {
    EXPECT_TRUE(std::regex_match(line, kProgress)) << line;
  }
  EXPECT_EQ(SplitLines(result.err).front().rfind("Read EEPROM", 0), 0u);
  EXPECT_EQ(SplitLines(result.err).back(), "Program EEPROM 100%");
}

}  // namespace
}  // namespace cli_test
