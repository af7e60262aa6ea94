// The part's own data and the guards through the real executable against a seeded simulated
// part: kept ranges, protected ranges, the backup before a write, --expect-crc, and the CRC-32
// lines after read, verify and program. CRC values are worked out here with zlib itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "cli_expectations.h"
#include "cli_process.h"
#include "support/intel_hex_records.h"
#include "support/temp_folder.h"

namespace cli_test {
namespace {

struct Span {
  int first;
  int last;
};
using Spans = std::vector<Span>;

const Eeprom kSeed = Pattern();
const Eeprom kImage = Pattern(7);  // differs from the seed at every address

// The request boundaries are crossed: 0x000 and 0x010-0x020 are partly named.
const Spans kSparse = {{0x000, 0x007}, {0x01C, 0x023}};

std::uint32_t Crc(const Eeprom& bytes, const Spans& spans) {
  uLong crc = crc32(0L, Z_NULL, 0);
  for (const Span& span : spans) {
    crc = crc32(crc, bytes.data() + span.first, static_cast<uInt>(span.last - span.first + 1));
  }
  return static_cast<std::uint32_t>(crc);
}

std::string Hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

// The CRC line over `spans` of `bytes`; the range shown runs from the first to the last.
std::string CrcLine(const Eeprom& bytes, const Spans& spans, const char* whose) {
  char range[32];
  std::snprintf(range, sizeof range, " over 0x%03X-0x%03X of ", spans.front().first,
                spans.back().last);
  return "CRC-32 0x" + Hex8(Crc(bytes, spans)) + range + whose;
}

std::string IntelHexOf(const Eeprom& image, const Spans& spans) {
  std::string text;
  for (const Span& span : spans) {
    for (int address = span.first; address <= span.last; address += 16) {
      std::vector<int> data;
      for (int i = address; i <= std::min(span.last, address + 15); ++i) data.push_back(image[i]);
      text += test_support::IntelHexRecord(address, 0, data);
    }
  }
  return text + test_support::kIntelHexEnd;
}

std::string BinaryOf(const Eeprom& image, int first, int last) {
  return std::string(reinterpret_cast<const char*>(image.data() + first),
                     static_cast<std::size_t>(last - first + 1));
}

Eeprom OverlaySpans(Eeprom base, const Eeprom& from, const Spans& spans) {
  for (const Span& span : spans) base = Overlay(base, from, span.first, span.last);
  return base;
}

// The seed with the image's first KiB written, but for the kept spans.
Eeprom WrittenBut(const Spans& kept) {
  return OverlaySpans(Overlay(kSeed, kImage, 0, 0x3FF), kSeed, kept);
}

Eeprom SeedWithOneByteChanged() {
  Eeprom image = kSeed;
  image[0x013] ^= 0xFF;
  image[0x2A5] ^= 0x01;
  return image;
}

struct GuardCase {
  const char* name;
  std::vector<std::string> arguments;  // --sim-seed (the pattern), --sim-dump and --quiet added
  std::string file;                    // the image file, "" for none
  std::string contents;                // its contents, when it is read
  int status;
  std::vector<std::string> out;        // "{file}" stands for the image file's path
  std::string err;                     // standard error, whole
  Eeprom part;                         // afterwards
  int writes;                          // write and read requests in the log
  int reads;
};
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

const std::string kFirstKiB = ImageText(kImage, 0, 0x3FF);
const std::uint32_t kFirstKiBCrc = Crc(kImage, {{0, 0x3FF}});

const GuardCase kGuardCases[] = {
    // --keep: the part's bytes there survive, whatever the image holds.
    {"KeepWithAnImageThatDiffers",
     {"program", "--keep", "3F0-3FF", "--keep", "100-10F"}, "image.txt", kFirstKiB, 0,
     {"Program EEPROM succeeds!", "Kept 16 bytes of the part at 0x3F0-0x3FF",
      "Kept 16 bytes of the part at 0x100-0x10F", CrcLine(kImage, {{0, 0x3FF}}, "the image file"),
      CrcLine(WrittenBut({{0x100, 0x10F}, {0x3F0, 0x3FF}}), {{0, 0x3FF}}, "the part")},
     "", WrittenBut({{0x100, 0x10F}, {0x3F0, 0x3FF}}), 64, 2 + 64},
    {"KeepPartlyOutsideTheImage", {"write", "--keep", "3F8-407"}, "image.bin",
     BinaryOf(kImage, 0, 0x3FF), 0,
     {"Wrote 1024 bytes (0x000-0x3FF) from {file}", "Kept 8 bytes of the part at 0x3F8-0x3FF"},
     "", WrittenBut({{0x3F8, 0x3FF}}), 64, 1},
    {"KeepOutsideTheImage", {"write", "--keep", "400-4FF"}, "image.bin",
     BinaryOf(kImage, 0, 0x3FF), 0,
     {"Wrote 1024 bytes (0x000-0x3FF) from {file}",
      "Nothing to keep at 0x400-0x4FF: the image's range 0x000-0x3FF does not reach it"},
     "", WrittenBut({}), 64, 0},
    // One read serves --changed-only and --keep; the kept byte no longer differs.
    {"KeepSharesTheChangedOnlyRead", {"write", "--changed-only", "--keep", "010-01F"},
     "image.txt", ImageText(SeedWithOneByteChanged(), 0, 0x3FF), 0,
     {"Wrote 1024 bytes (0x000-0x3FF) from {file}",
      "Changed only: 1 of 64 requests written, 63 already matched",
      "Kept 16 bytes of the part at 0x010-0x01F"},
     "", Overlay(kSeed, SeedWithOneByteChanged(), 0x2A5, 0x2A5), 1, 64},
    // In a sparse image only the named bytes are written; the kept ones among them go back.
    {"KeepInASparseImage", {"program", "--keep", "004-01F"}, "image.hex",
     IntelHexOf(kImage, kSparse), 0,
     {"Program EEPROM succeeds!", "Kept 28 bytes of the part at 0x004-0x01F",
      CrcLine(kImage, kSparse, "the image file"),
      CrcLine(OverlaySpans(kSeed, kImage, {{0x000, 0x003}, {0x020, 0x023}}), kSparse,
              "the part")},
     // One read before the write for the kept requests and the partly named ones (0x000 and
     // 0x010 both; 0x020 lies whole in the range), then the three written read back.
     "", OverlaySpans(kSeed, kImage, {{0x000, 0x003}, {0x020, 0x023}}), 3, 2 + 3},
    // The same read fetches the partly named request nothing is kept in (0x010), whose other
    // bytes the write puts back as the part held them.
    {"KeepInASparseImageReadsTheRestOnce", {"program", "--keep", "004-007"}, "image.hex",
     IntelHexOf(kImage, kSparse), 0,
     {"Program EEPROM succeeds!", "Kept 4 bytes of the part at 0x004-0x007",
      CrcLine(kImage, kSparse, "the image file"),
      CrcLine(OverlaySpans(kSeed, kImage, {{0x000, 0x003}, {0x01C, 0x023}}), kSparse,
              "the part")},
     "", OverlaySpans(kSeed, kImage, {{0x000, 0x003}, {0x01C, 0x023}}), 3, 2 + 3},

    // --protect: refused before anything is sent, naming the first address.
    {"ProtectHit", {"program", "--protect", "3F0-3FF"}, "image.txt", kFirstKiB, 6, {},
     "dorvane-cli: refused: the image writes 0x3F0, inside the protected range 0x3F0-0x3FF\n",
     kSeed, 0, 0},
    {"ProtectHitLowestOfSeveral", {"write", "--protect", "200-2FF", "--protect", "0FF-100"},
     "image.bin", BinaryOf(kImage, 0, 0x3FF), 6, {},
     "dorvane-cli: refused: the image writes 0x0FF, inside the protected range 0x0FF-0x100\n",
     kSeed, 0, 0},
    {"ProtectHitBeforeTheChangedOnlyRead", {"write", "--changed-only", "--protect", "3FF-3FF"},
     "image.bin", BinaryOf(kImage, 0, 0x3FF), 6, {},
     "dorvane-cli: refused: the image writes 0x3FF, inside the protected range 0x3FF-0x3FF\n",
     kSeed, 0, 0},
    {"ProtectNotHit", {"write", "--protect", "400-7FF"}, "image.bin", BinaryOf(kImage, 0, 0x3FF),
     0, {"Wrote 1024 bytes (0x000-0x3FF) from {file}"}, "", WrittenBut({}), 64, 0},
    {"ProtectAGapOfASparseImage", {"write", "--protect", "008-01B"}, "image.hex",
     IntelHexOf(kImage, kSparse), 0, {"Wrote 16 bytes within 0x000-0x023 from {file}"}, "",
     OverlaySpans(kSeed, kImage, kSparse), 3, 2},
    // A kept byte goes back as it was: no new data in the protected range.
    {"ProtectKeptBytes", {"write", "--keep", "3F0-3FF", "--protect", "3F0-3FF"}, "image.bin",
     BinaryOf(kImage, 0, 0x3FF), 0,
     {"Wrote 1024 bytes (0x000-0x3FF) from {file}", "Kept 16 bytes of the part at 0x3F0-0x3FF"},
     "", WrittenBut({{0x3F0, 0x3FF}}), 64, 1},
    {"ProtectHitByAnErase", {"erase", "--range", "100-1FF", "--protect", "1FF-2FF"}, "", "", 6,
     {}, "dorvane-cli: refused: the erase writes 0x1FF, inside the protected range 0x1FF-0x2FF\n",
     kSeed, 0, 0},
    {"ProtectNotHitByAnErase", {"erase", "--range", "100-1FF", "--protect", "200-2FF"}, "", "",
     0, {"Erased 256 bytes (0x100-0x1FF) to 0xFF"}, "", Overlay(kSeed, Filled(0xFF), 0x100, 0x1FF),
     16, 16},

    // --expect-crc: the image file's CRC-32, compared before anything is sent.
    {"ExpectCrcEqual", {"write", "--expect-crc", Hex8(kFirstKiBCrc)}, "image.txt", kFirstKiB, 0,
     {"Wrote 1024 bytes (0x000-0x3FF) from {file}"}, "", WrittenBut({}), 64, 0},
    {"ExpectCrcEqualWithKeptBytes", {"program", "--keep", "000-0FF", "--expect-crc",
                                     "0x" + Hex8(kFirstKiBCrc)},
     "image.bin", BinaryOf(kImage, 0, 0x3FF), 0,
     {"Program EEPROM succeeds!", "Kept 256 bytes of the part at 0x000-0x0FF",
      CrcLine(kImage, {{0, 0x3FF}}, "the image file"),
      CrcLine(WrittenBut({{0, 0xFF}}), {{0, 0x3FF}}, "the part")},
     "", WrittenBut({{0, 0xFF}}), 64, 16 + 64},
    {"ExpectCrcDifferent", {"program", "--expect-crc", Hex8(kFirstKiBCrc ^ 1)}, "image.txt",
     kFirstKiB, 6, {},
     "dorvane-cli: refused: the image's CRC-32 over 0x000-0x3FF is 0x" + Hex8(kFirstKiBCrc) +
         ", not the expected 0x" + Hex8(kFirstKiBCrc ^ 1) + "\n",
     kSeed, 0, 0},
    {"ExpectCrcOfASparseImage", {"write", "--expect-crc", Hex8(Crc(kImage, kSparse))},
     "image.hex", IntelHexOf(kImage, kSparse), 0,
     {"Wrote 16 bytes within 0x000-0x023 from {file}"}, "", OverlaySpans(kSeed, kImage, kSparse),
     3, 2},
    {"ExpectCrcDifferentBeforeTheChangedOnlyRead",
     {"write", "--changed-only", "--expect-crc", "0"}, "image.bin", BinaryOf(kImage, 0, 0x3FF),
     6, {},
     "dorvane-cli: refused: the image's CRC-32 over 0x000-0x3FF is 0x" + Hex8(kFirstKiBCrc) +
         ", not the expected 0x00000000\n",
     kSeed, 0, 0},

    // The CRC lines: the image file's, then the part's as read from it.
    {"CrcAfterARead", {"read", "--range", "100-1FF"}, "read.bin", "", 0,
     {"Read 256 bytes (0x100-0x1FF) into {file}", CrcLine(kSeed, {{0x100, 0x1FF}}, "the part")},
     "", kSeed, 0, 16},
    {"CrcAfterTheReadButton", {"read"}, "read.txt", "", 0,
     {"Read 1024 bytes (0x000-0x3FF) into {file}", CrcLine(kSeed, {{0, 0x3FF}}, "the part")}, "",
     kSeed, 0, 64},
    {"CrcAfterAnEqualVerify", {"verify"}, "image.txt", ImageText(kSeed, 0x010, 0x02F), 0,
     {"Verified 32 bytes (0x010-0x02F) against {file}",
      CrcLine(kSeed, {{0x010, 0x02F}}, "the image file"),
      CrcLine(kSeed, {{0x010, 0x02F}}, "the part")},
     "", kSeed, 0, 2},
    {"CrcAfterAnUnequalVerify", {"verify"}, "image.bin", BinaryOf(kImage, 0, 0xF), 1,
     Concat(MismatchLines(kImage, kSeed, 0, 0xF),
            {CrcLine(kImage, {{0, 0xF}}, "the image file"),
             CrcLine(kSeed, {{0, 0xF}}, "the part")}),
     "", kSeed, 0, 1},
    {"CrcAfterASparseVerify", {"verify"}, "image.hex", IntelHexOf(kSeed, kSparse), 0,
     {"Verified 16 bytes within 0x000-0x023 against {file}",
      CrcLine(kSeed, kSparse, "the image file"), CrcLine(kSeed, kSparse, "the part")},
     "", kSeed, 0, 3},
    {"CrcAfterTheProgramButton", {"program"}, "image.txt", kFirstKiB, 0,
     {"Program EEPROM succeeds!", CrcLine(kImage, {{0, 0x3FF}}, "the image file"),
      CrcLine(kImage, {{0, 0x3FF}}, "the part")},
     "", WrittenBut({}), 64, 64},
    {"CrcAfterAFailedProgram", {"program", "--sim-write-protect"}, "image.bin",
     BinaryOf(kImage, 0, 0xF), 1,
     Concat(Concat({"Program EEPROM Failed!"}, MismatchLines(kImage, kSeed, 0, 0xF)),
            {CrcLine(kImage, {{0, 0xF}}, "the image file"),
             CrcLine(kSeed, {{0, 0xF}}, "the part")}),
     "", kSeed, 1, 1},
    {"NoCrcAfterAWrite", {"write"}, "image.txt", kFirstKiB, 0,
     {"Wrote 1024 bytes (0x000-0x3FF) from {file}"}, "", WrittenBut({}), 64, 0},
};

class PartGuards : public ::testing::TestWithParam<GuardCase> {};

TEST_P(PartGuards, KeepRefuseAndTellTheCrc) {
  const GuardCase& c = GetParam();
  TempFolder folder;
  WriteText(folder / "seed.txt", ImageText(kSeed, 0, 2047));
  std::vector<std::string> arguments = c.arguments;
  arguments.insert(arguments.end(), {"--sim-seed", "seed.txt", "--sim-dump", "dump.txt",
                                     "--quiet"});
  const std::string file = c.file.empty() ? "" : folder / c.file;
  if (!c.file.empty()) {
    if (!c.contents.empty()) WriteText(file, c.contents);
    arguments.insert(arguments.end(), {"--file", c.file});
  }

  const CliResult result = RunCli(arguments, folder / "");

  EXPECT_EQ(result.status, c.status) << result.err;
  std::vector<std::string> out;
  for (std::string line : c.out) {
    if (const auto at = line.find("{file}"); at != std::string::npos) line.replace(at, 6, file);
    out.push_back(line);
  }
  EXPECT_EQ(SplitLines(result.out), out);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(ReadText(folder / "dump.txt"), ImageText(c.part, 0, 2047));
  const std::string log = ReadText(folder / "HidLog.txt");
  // A refusal comes before anything is touched: not even the log is opened.
  if (c.status == 6) {
    EXPECT_EQ(log, "<missing>");
  }
  EXPECT_EQ(CountCommandLines(log, "00, 12, "), c.writes);
  EXPECT_EQ(CountCommandLines(log, "00, 56, "), c.reads);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, PartGuards, ::testing::ValuesIn(kGuardCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string error;  // the line after "dorvane-cli: "
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

const UsageCase kUsageCases[] = {
    {"KeepOnARead", {"read", "--keep", "0-F"}, "--keep applies to write and program"},
    {"KeepOnAnErase", {"erase", "--keep", "0-F"}, "--keep applies to write and program"},
    {"ExpectCrcOnAVerify", {"verify", "--expect-crc", "1"},
     "--expect-crc applies to write and program"},
    {"ProtectOnABlankCheck", {"blank-check", "--protect", "0-F"},
     "--protect applies to write, program and erase"},
    {"BackupOnList", {"list", "--backup", "."}, "--backup does not apply to list"},
    {"ReversedKeep", {"write", "--keep", "7FF-000"},
     "--keep needs FIRST-LAST, hexadecimal addresses from 000 to 7FF, FIRST not past LAST, "
     "not '7FF-000'"},
    {"ProtectPastThePart", {"write", "--protect=700-800"},
     "--protect needs FIRST-LAST, hexadecimal addresses from 000 to 7FF, FIRST not past LAST, "
     "not '700-800'"},
    {"NineDigitCrc", {"write", "--expect-crc", "123456789"},
     "--expect-crc needs one to eight hexadecimal digits, not '123456789'"},
    {"BackupWithoutAFolder", {"write", "--backup="}, "--backup needs a folder"},
};

class GuardUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(GuardUsage, IsRefusedBeforeAnythingRuns) {
  TempFolder folder;
  std::vector<std::string> arguments = GetParam().arguments;
  arguments.insert(arguments.end(), {"--simulate", "--sim-dump", "dump.txt"});
  const CliResult result = RunCli(arguments, folder / "");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(SplitLines(result.err).front(), "dorvane-cli: " + GetParam().error);
  EXPECT_EQ(ReadText(folder / "dump.txt"), "<missing>");
}

INSTANTIATE_TEST_SUITE_P(CommandLine, GuardUsage, ::testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The backup files in a folder, by name.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The part's old contents of the range to be written, before it is written.
TEST(Backup, HoldsThePartsOldBytesOfTheWrittenRangeAsIntelHex) {
  struct Case {
    std::vector<std::string> arguments;
    Span saved;
    Eeprom part;
  } cases[] = {
      {{"program", "--file", "image.hex"}, {0x010, 0x02F},
       Overlay(kSeed, kImage, 0x010, 0x02F)},
      // A sparse image's backup holds its whole range, gaps included.
      {{"write", "--file", "sparse.hex"}, {0x000, 0x023}, OverlaySpans(kSeed, kImage, kSparse)},
      {{"erase", "--range", "100-1FF"}, {0x100, 0x1FF},
       Overlay(kSeed, Filled(0xFF), 0x100, 0x1FF)},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    WriteText(folder / "seed.txt", ImageText(kSeed, 0, 2047));
    WriteText(folder / "image.hex", IntelHexOf(kImage, {{0x010, 0x02F}}));
    WriteText(folder / "sparse.hex", IntelHexOf(kImage, kSparse));
    std::filesystem::create_directory(folder / "backups");
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--backup", "backups", "--sim-seed", "seed.txt",
                                       "--sim-dump", "dump.txt", "--quiet"});
    const std::time_t before = std::time(nullptr);
    const CliResult result = RunCli(arguments, folder / "");
    const std::time_t after = std::time(nullptr);
    SCOPED_TRACE(c.arguments.front());
    EXPECT_EQ(result.status, 0) << result.err;

    const std::vector<std::string> names = FilesIn(folder / "backups");
    ASSERT_EQ(names.size(), 1u);
    const std::string crc = Hex8(Crc(kSeed, {c.saved}));
    const std::regex pattern("sim-0-(\\d{8}T\\d{6}Z)-" + crc + "\\.hex");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(names[0], match, pattern)) << names[0];
    // The time is UTC, taken during the run.
    bool timeFits = false;
    for (std::time_t t = before; t <= after; ++t) {
      char stamp[32];
      std::tm utc{};
      gmtime_r(&t, &utc);
      std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
      timeFits = timeFits || match[1] == stamp;
    }
    EXPECT_TRUE(timeFits) << names[0];
    const std::string path = folder / ("backups/" + names[0]);
    EXPECT_EQ(ReadText(path), IntelHexOf(kSeed, {c.saved}));
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    char range[40];
    std::snprintf(range, sizeof range, "%d bytes (0x%03X-0x%03X)", c.saved.last - c.saved.first + 1,
                  c.saved.first, c.saved.last);
    EXPECT_EQ(SplitLines(result.out).front(),
              std::string("Saved the part's ") + range + " in " + path);
    EXPECT_EQ(ReadText(folder / "dump.txt"), ImageText(c.part, 0, 2047));
  }
}

// A backup that cannot be written stops the operation: the part is as it was.
TEST(Backup, ThatCannotBeWrittenStopsTheOperationBeforeAnyWrite) {
  struct Case {
    const char* backup;
    const char* reason;
  } cases[] = {
      {"missing", "No such file or directory"},
      {"plain-file", "Not a directory"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    WriteText(folder / "seed.txt", ImageText(kSeed, 0, 2047));
    WriteText(folder / "image.txt", kFirstKiB);
    WriteText(folder / "plain-file", "not a folder");
    const CliResult result =
        RunCli({"program", "--file", "image.txt", "--backup", c.backup, "--sim-seed", "seed.txt",
                "--sim-dump", "dump.txt", "--quiet"},
               folder / "");
    SCOPED_TRACE(c.backup);
    EXPECT_EQ(result.status, 5);
    const std::regex line(std::string("dorvane-cli: cannot write the backup file '") + c.backup +
                          "/sim-0-\\d{8}T\\d{6}Z-" + Hex8(Crc(kSeed, {{0, 0x3FF}})) +
                          "\\.hex': " + c.reason + "; nothing was written\n");
    EXPECT_TRUE(std::regex_match(result.err, line)) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadText(folder / "dump.txt"), ImageText(kSeed, 0, 2047));
    EXPECT_EQ(CountCommandLines(ReadText(folder / "HidLog.txt"), "00, 12, "), 0);
  }
}

// An existing file of the same name is never replaced: the backup takes the next free name,
// also after nine backups of one programmer within a second.
TEST(Backup, NeverReplacesAnotherFile) {
  TempFolder folder;
  WriteText(folder / "seed.txt", ImageText(kSeed, 0, 2047));
  WriteText(folder / "image.bin", BinaryOf(kImage, 0, 0xF));
  std::filesystem::create_directory(folder / "backups");
  // Every name the run could take for a while, and the first alternative of each.
  const std::string crc = Hex8(Crc(kSeed, {{0, 0xF}}));
  const std::time_t now = std::time(nullptr);
  std::vector<std::string> taken;
  for (std::time_t t = now - 1; t <= now + 30; ++t) {
    char stamp[32];
    std::tm utc{};
    gmtime_r(&t, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    for (int attempt = 1; attempt <= 9; ++attempt) {
      const std::string tail = attempt == 1 ? ".hex" : "-" + std::to_string(attempt) + ".hex";
      const std::string name = std::string("sim-0-") + stamp + "-" + crc + tail;
      WriteText(folder / ("backups/" + name), "another station's file\n");
      taken.push_back(name);
    }
  }
  const CliResult result =
      RunCli({"write", "--file", "image.bin", "--backup", "backups", "--sim-seed", "seed.txt",
              "--sim-dump", "dump.txt", "--quiet"},
             folder / "");
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> fresh;
  for (const std::string& name : FilesIn(folder / "backups")) {
    if (std::find(taken.begin(), taken.end(), name) == taken.end()) {
      fresh.push_back(name);
    } else {
      EXPECT_EQ(ReadText(folder / ("backups/" + name)), "another station's file\n") << name;
    }
  }
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_TRUE(std::regex_match(fresh[0], std::regex("sim-0-\\d{8}T\\d{6}Z-" + crc + "-10\\.hex")))
      << fresh[0];
  EXPECT_EQ(ReadText(folder / ("backups/" + fresh[0])), IntelHexOf(kSeed, {{0, 0xF}}));
}

// A folder anyone may change names in could swap a backup for another file: refused before
// anything is written; with the sticky bit (as /tmp) no one else may, and it is used.
TEST(Backup, InAFolderOthersMayWriteIsRefused) {
  for (const mode_t mode : {0777, 01777}) {
    TempFolder folder;
    WriteText(folder / "seed.txt", ImageText(kSeed, 0, 2047));
    WriteText(folder / "image.txt", kFirstKiB);
    std::filesystem::create_directory(folder / "backups");
    ASSERT_EQ(chmod((folder / "backups").c_str(), mode), 0);
    const CliResult result =
        RunCli({"program", "--file", "image.txt", "--backup", "backups", "--sim-seed", "seed.txt",
                "--sim-dump", "dump.txt", "--quiet"},
               folder / "");
    if (mode == 01777) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(FilesIn(folder / "backups").size(), 1u);
      continue;
    }
    EXPECT_EQ(result.status, 6);
    EXPECT_TRUE(result.err.starts_with(
        "dorvane-cli: refused: cannot write the backup in 'backups': its folder 'backups' is "
        "writable by others without the sticky bit (owner "))
        << result.err;
    EXPECT_NE(result.err.find("mode 0777); nothing was written\n"), std::string::npos)
        << result.err;
    EXPECT_TRUE(FilesIn(folder / "backups").empty());
    EXPECT_EQ(ReadText(folder / "dump.txt"), ImageText(kSeed, 0, 2047));
  }
}

}  // namespace
}  // namespace cli_test
