// Image files through the real executable against a seeded simulated part: sparse Intel HEX and
// offset binary images change exactly the bytes they name; text lines of any length; formats
// told by their contents; Intel HEX address records, and files that are empty or cut short.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli_expectations.h"
#include "cli_process.h"
#include "support/temp_folder.h"
#include "support/intel_hex_records.h"

namespace cli_test {
namespace {

// A run of addresses an image names, both ends included.
struct Run {
  int first;
  int last;
};
using Runs = std::vector<Run>;

// Records and the end record (tests/support), by the short names the cases use.
constexpr auto Record = test_support::IntelHexRecord;
const std::string& kEnd = test_support::kIntelHexEnd;

// Data records of `image` for each run, at most 16 bytes each, then the end record.
std::string IntelHexOf(const Eeprom& image, const Runs& runs) {
  std::string text;
  for (const Run& run : runs) {
    for (int address = run.first; address <= run.last; address += 16) {
      std::vector<int> data;
      for (int i = address; i <= std::min(run.last, address + 15); ++i) data.push_back(image[i]);
      text += Record(address, 0, data);
    }
  }
  return text + kEnd;
}

std::string BinaryOf(const Eeprom& image, int first, int last) {
  return std::string(reinterpret_cast<const char*>(image.data() + first),
                     static_cast<std::size_t>(last - first + 1));
}

// `base` with the runs taken from `from`.
Eeprom OverlayRuns(Eeprom base, const Eeprom& from, const Runs& runs) {
  for (const Run& run : runs) base = Overlay(base, from, run.first, run.last);
  return base;
}

// The named bytes cross request boundaries: requests are counted from 0x000, the range's first
// address. 0x000 and 0x010-0x020 are partly named, 0x100 and 0x700-0x703 wholly.
const Runs kSparse = {{0x000, 0x007}, {0x01C, 0x023}, {0x100, 0x10F}, {0x700, 0x703}};
constexpr int kSparseBytes = 8 + 8 + 16 + 4;
constexpr int kPartlyNamedRequests = 3;  // 0x000, 0x010, 0x020
constexpr int kNamedRequests = 5;        // and 0x100, 0x700
constexpr int kRangeRequests = 0x704 / 16 + 1;  // 0x000-0x703: 112 whole requests and 4 bytes

const Eeprom kSeed = Pattern();
const Eeprom kOther = Pattern(0x5A);  // differs from the seed at every address

// The seed with two named bytes changed: one in a partly named request, one in a whole one.
Eeprom SeedWithTwoNamedBytesOff() {
  Eeprom image = kSeed;
  image[0x01D] ^= 0xFF;
  image[0x105] ^= 0x01;
  return image;
}

struct ImageCase {
  const char* name;
  std::vector<std::string> arguments;  // in a folder holding seed.txt (kSeed); --quiet added
  std::string file;                    // the image file's name
  std::string content;
  int status;
  std::vector<std::string> out;  // "{file}" stands for the image file's full path
  Eeprom part;                   // the EEPROM afterwards
  int writeRequests;             // command reports of each kind in the log
  int readRequests;
  std::string err = {};          // what standard error must say, if anything
};
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

const ImageCase kSparseCases[] = {
    // Only the named bytes change; a partly named request is read first and goes back with the
    // part's own bytes, and a request without a named byte is never sent.
    {"WriteSparseIntelHex", {"write", "--sim-seed", "seed.txt"}, "image.hex",
     IntelHexOf(kOther, kSparse), 0,
     {"Wrote 36 bytes within 0x000-0x703 from {file}"}, OverlayRuns(kSeed, kOther, kSparse),
     kNamedRequests, kPartlyNamedRequests},
    // Program reads back the requests it wrote and compares only the named bytes; a
    // --readback file holds the whole range, which is then read.
    {"ProgramSparseIntelHex", {"program", "--sim-seed", "seed.txt"}, "image.hex",
     IntelHexOf(kOther, kSparse), 0, {"Program EEPROM succeeds!"},
     OverlayRuns(kSeed, kOther, kSparse), kNamedRequests, kPartlyNamedRequests + kNamedRequests},
    {"ProgramSparseIntelHexOnAWriteProtectedPart",
     {"program", "--sim-seed", "seed.txt", "--sim-write-protect"}, "image.hex",
     IntelHexOf(SeedWithTwoNamedBytesOff(), kSparse), 1,
     {"Program EEPROM Failed!", "0x001D: file 0x86, device 0x79",
      "0x0105: file 0xA7, device 0xA6", "2 of 36 bytes differ"},
     kSeed, kNamedRequests, kPartlyNamedRequests + kNamedRequests},
    {"ProgramSparseIntelHexWithAReadbackFile",
     {"program", "--sim-seed", "seed.txt", "--readback", "rb.hex"}, "image.hex",
     IntelHexOf(kOther, kSparse), 0, {"Program EEPROM succeeds!"},
     OverlayRuns(kSeed, kOther, kSparse), kNamedRequests, kPartlyNamedRequests + kRangeRequests,
     "--readback: reading back the whole range 0x000-0x703 for the file"},
    {"VerifySparseIntelHexEqual", {"verify", "--sim-seed", "seed.txt"}, "image.hex",
     IntelHexOf(kSeed, kSparse), 0, {"Verified 36 bytes within 0x000-0x703 against {file}"},
     kSeed, 0, kNamedRequests},
    {"VerifySparseIntelHexUnequal", {"verify", "--sim-seed", "seed.txt"}, "image.hex",
     IntelHexOf(SeedWithTwoNamedBytesOff(), kSparse), 1,
     {"0x001D: file 0x86, device 0x79", "0x0105: file 0xA7, device 0xA6",
      "2 of 36 bytes differ"},
     kSeed, 0, kNamedRequests},
    {"WriteSparseIntelHexChangedOnly", {"write", "--changed-only", "--sim-seed", "seed.txt"},
     "image.hex", IntelHexOf(SeedWithTwoNamedBytesOff(), kSparse), 0,
     {"Wrote 36 bytes within 0x000-0x703 from {file}",
      "Changed only: 2 of 5 requests written, 3 already matched"},
     SeedWithTwoNamedBytesOff(), 2, kNamedRequests},
    // A binary file names its bytes from its start on, wherever the requests begin.
    {"WriteBinaryAtAnOddOffset", {"write", "--sim-seed", "seed.txt", "--offset", "705"},
     "image.bin", BinaryOf(kOther, 0x705, 0x718), 0,
     {"Wrote 20 bytes (0x705-0x718) from {file}"}, Overlay(kSeed, kOther, 0x705, 0x718), 2, 0},
    {"ProgramBinaryAtAnOffset", {"program", "--sim-seed", "seed.txt", "--offset", "0x700"},
     "image.bin", BinaryOf(kOther, 0x700, 0x7FF), 0, {"Program EEPROM succeeds!"},
     Overlay(kSeed, kOther, 0x700, 0x7FF), 16, 16},
    // The text format keeps its rule: its range from the lowest to the highest address, the
    // addresses between its lines written as 0x00.
    {"TextKeepsItsGapsAsZeros", {"write", "--sim-seed", "seed.txt"}, "image.txt",
     "0x0002 0x11\n0x0015 0x22\n", 0, {"Wrote 20 bytes (0x002-0x015) from {file}"},
     [] {
       Eeprom part = Overlay(kSeed, Filled(0x00), 0x002, 0x015);
       part[0x002] = 0x11;
       part[0x015] = 0x22;
       return part;
     }(),
     2, 0},
};


std::string WithFile(std::string text, const std::string& file) {
  if (const auto at = text.find("{file}"); at != std::string::npos) text.replace(at, 6, file);
  return text;
}

void RunCase(const ImageCase& c) {
  TempFolder folder;
  WriteText(folder / "seed.txt", ImageText(kSeed, 0, 2047));
  const std::string file = folder / c.file;
  WriteText(file, c.content);
  std::vector<std::string> arguments = c.arguments;
  arguments.insert(arguments.end(), {"--quiet", "--sim-dump", "dump.txt", "--file", c.file});

  const CliResult result = RunCli(arguments, folder / "");

  EXPECT_EQ(result.status, c.status) << result.err;
  std::vector<std::string> out;
  for (const std::string& line : c.out) out.push_back(WithFile(line, file));
  EXPECT_EQ(LinesBesideCrc(result.out), out) << result.err;
  EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
  EXPECT_EQ(ReadText(folder / "dump.txt"), WrittenAsText(ImageText(c.part, 0, 2047)));
  EXPECT_EQ(ReadText(file), c.content) << "the image file is never rewritten";
  const std::string log = ReadAsText(folder / "HidLog.txt");
  EXPECT_EQ(CountCommandLines(log, "00, 12, "), c.writeRequests);
  EXPECT_EQ(CountCommandLines(log, "00, 56, "), c.readRequests);
}

class SparseImages : public ::testing::TestWithParam<ImageCase> {};

TEST_P(SparseImages, ChangeExactlyTheBytesTheyName) { RunCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(CommandLine, SparseImages, ::testing::ValuesIn(kSparseCases),
                         [](const auto& info) { return std::string(info.param.name); });

std::string Repeated(char c, std::size_t count) { return std::string(count, c); }

// Two bytes at 0x000 and 0x001 with a long comment between them.
Eeprom TwoBytesWritten() {
  Eeprom part = kSeed;
  part[0x000] = 0x11;
  part[0x001] = 0x22;
  return part;
}

// A line is one line whatever its length: a long comment stays a comment (what looks like a
// data line inside it is not one), a long value is a bad line and nothing is sent.
const ImageCase kLongLineCases[] = {
    {"Comment4K", {"write", "--sim-seed", "seed.txt"}, "image.txt",
     "0x0000 0x11\n#" + Repeated('a', 4094) + "0x0100 0xAA\n0x0001 0x22\n", 0,
     {"Wrote 2 bytes (0x000-0x001) from {file}"}, TwoBytesWritten(), 1, 0},
    {"Comment64K", {"write", "--sim-seed", "seed.txt"}, "image.txt",
     "0x0000 0x11\n#" + Repeated('a', 65536) + "0x0100 0xAA\n0x0001 0x22\n", 0,
     {"Wrote 2 bytes (0x000-0x001) from {file}"}, TwoBytesWritten(), 1, 0},
    {"CommentAfterTheValue64K", {"write", "--sim-seed", "seed.txt"}, "image.txt",
     "0x0000 0x11 " + Repeated('a', 65536) + " 0x0100 0xAA\n0x0001 0x22\n", 0,
     {"Wrote 2 bytes (0x000-0x001) from {file}"}, TwoBytesWritten(), 1, 0},
    {"Value4K", {"write", "--sim-seed", "seed.txt"}, "image.txt",
     "0x0000 0x11\n0x0010 0x" + Repeated('0', 5000) + "3F\n", 5,
     {"Bad line 2 in input file!"}, kSeed, 0, 0,
     "line 2: the address and value run past the line's first 4095 characters"},
    {"Value64K", {"program", "--sim-seed", "seed.txt"}, "image.txt",
     "0x0010 0x" + Repeated('0', 65536) + "3F\n", 5, {"Bad line 1 in input file!"}, kSeed, 0,
     0},
};

class LongLines : public ::testing::TestWithParam<ImageCase> {};

TEST_P(LongLines, AreOneLineEach) { RunCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(CommandLine, LongLines, ::testing::ValuesIn(kLongLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

Eeprom SeedWith(std::initializer_list<std::pair<int, std::uint8_t>> bytes) {
  Eeprom part = kSeed;
  for (const auto& [address, value] : bytes) part[address] = value;
  return part;
}

// Without --format a file that is read is in the format its contents tell; the name decides only
// where they do not (and for .bin). Intel HEX address records and what a file lacks.
const ImageCase kFormatCases[] = {
    {"TextUnderAHexName", {"write", "--sim-seed", "seed.txt"}, "image.hex",
     "# saved as text\n0x0003 0x11\n0x0004 0x22\n", 0,
     {"Wrote 2 bytes (0x003-0x004) from {file}"}, SeedWith({{3, 0x11}, {4, 0x22}}), 1, 0},
    {"IntelHexUnderATextName", {"write", "--sim-seed", "seed.txt"}, "image.txt",
     Record(0x003, 0, {0x11, 0x22}) + kEnd, 0, {"Wrote 2 bytes (0x003-0x004) from {file}"},
     SeedWith({{3, 0x11}, {4, 0x22}}), 1, 0},
    {"EepIsIntelHex", {"write", "--sim-seed", "seed.txt"}, "eeprom.eep",
     Record(0x010, 0, {0xDE, 0xAD}) + Record(0x020, 0, {0xBE, 0xEF}) + kEnd, 0,
     {"Wrote 4 bytes within 0x010-0x021 from {file}"},
     SeedWith({{0x10, 0xDE}, {0x11, 0xAD}, {0x20, 0xBE}, {0x21, 0xEF}}), 2, 1},
    // A segment base is the value times 16: 0070 puts the record at 0010 at 0x710.
    {"SegmentAddressRecord", {"write", "--sim-seed", "seed.txt"}, "image.hex",
     Record(0, 2, {0x00, 0x70}) + Record(0x010, 0, {0x11, 0x22, 0x33, 0x44}) + kEnd, 0,
     {"Wrote 4 bytes (0x710-0x713) from {file}"},
     SeedWith({{0x710, 0x11}, {0x711, 0x22}, {0x712, 0x33}, {0x713, 0x44}}), 1, 0},
    {"EmptyIntelHex", {"write", "--sim-seed", "seed.txt"}, "image.hex", "", 5,
     {"No EEPROM data in input file!"}, kSeed, 0, 0, "'image.hex': holds no EEPROM data"},
    {"IntelHexWithoutItsEndRecord", {"program", "--sim-seed", "seed.txt"}, "image.hex",
     Record(0x000, 0, {0x11}) + Record(0x001, 0, {0x22}), 5, {"Bad input file!"}, kSeed, 0, 0,
     "'image.hex': holds no end-of-file record (type 01, :00000001FF) after its last line, 2: "
     "the file may be cut short"},
};

class FormatsByContents : public ::testing::TestWithParam<ImageCase> {};

TEST_P(FormatsByContents, AreReadAsTheyAre) { RunCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(CommandLine, FormatsByContents, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A record type the reader does not take is named in words on standard error.
TEST(IntelHexRecords, ThatAreRefusedAreNamedInWords) {
  TempFolder folder;
  WriteText(folder / "image.hex", Record(0x000, 0, {0x11}) + Record(0, 3, {0, 0, 0, 0}) + kEnd);
  const CliResult result =
      RunCli({"write", "--simulate", "--quiet", "--file", "image.hex"}, folder / "");
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(SplitLines(result.out), std::vector<std::string>{"Bad line 2 in input file!"});
  EXPECT_NE(result.err.find("start segment address record (type 03)"), std::string::npos)
      << result.err;
}

// A read writes the format the name says: .eep is Intel HEX, which reads back as it was.
TEST(ReadIntoEep, WritesIntelHexThatReadsBack) {
  TempFolder folder;
  WriteText(folder / "seed.txt", ImageText(kSeed, 0, 2047));
  const CliResult read = RunCli(
      {"read", "--quiet", "--range", "100-10F", "--sim-seed", "seed.txt", "--file", "part.eep"},
      folder / "");
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(ReadText(folder / "part.eep"), WrittenAsText(IntelHexOf(kSeed, {{0x100, 0x10F}})));
  const CliResult verify = RunCli(
      {"verify", "--quiet", "--sim-seed", "seed.txt", "--file", "part.eep"}, folder / "");
  EXPECT_EQ(verify.status, 0) << verify.out;
}

}  // namespace
}  // namespace cli_test
