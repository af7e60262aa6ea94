// Serial numbers through the real dorvane-cli against the simulated programmer: where the value
// lands, the pool's parameters, what a failed part does to the next number, and refusals that
// leave the part untouched.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "station/crc32.h"
#include "station_cli.h"

namespace station_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct PlacementCase {
  const char* name;
  std::vector<std::string> arguments;  // the operation and its --serial; the pool is added
  std::string start;                   // --serial-start
  int address;
  Bytes value;       // the field's bytes
  int imageFirst;    // what the image wrote over the seed (-1: nothing)
  int imageLast;
  std::string lastLine;
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

const PlacementCase kPlacements[] = {
    {"BigEndianAtTheStart", {"program", "--serial", "100,4,be"}, "0x12345678", 0x100,
     {0x12, 0x34, 0x56, 0x78}, 0x100, 0x13F, "Program EEPROM succeeds!"},
    {"LittleEndianInTheMiddle", {"program", "--serial", "11E,4,le"}, "0x12345678", 0x11E,
     {0x78, 0x56, 0x34, 0x12}, 0x100, 0x13F, "Program EEPROM succeeds!"},
    {"DecimalAtTheEnd", {"write", "--serial", "13A,6,dec"}, "1000", 0x13A, Ascii("001000"),
     0x100, 0x13F, "Wrote 64 bytes (0x100-0x13F) from {file}"},
    // The field runs into the request after the image's last: there the part keeps its bytes.
    {"HexAcrossARequestBoundary", {"program", "--serial", "13C,8,hex"}, "0xBEEF", 0x13C,
     Ascii("0000BEEF"), 0x100, 0x13F, "Program EEPROM succeeds!"},
    {"BytesBeforeTheImage", {"write", "--serial", "0F0,5,bytes"}, "0x0A0B0C", 0x0F0,
     {0x0A, 0x0B, 0x0C, 0, 0}, 0x100, 0x13F,
     "Wrote 69 bytes within 0x0F0-0x13F from {file}"},
    {"EraseWithAFieldOutsideItsRange", {"erase", "--range", "000-0FF", "--serial", "7FE,2,be"},
     "0x0102", 0x7FE, {0x01, 0x02}, -1, -1, "Erased 258 bytes within 0x000-0x7FF to 0xFF"},
};

class SerialPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(SerialPlacement, ThePartHoldsExactlyTheValuesBytesThere) {
  const PlacementCase& c = GetParam();
  StationFolder folder;
  std::vector<std::string> arguments = c.arguments;
  arguments.insert(arguments.end(), {"--serial-pool", "p", "--serial-start", c.start});
  const CliResult result = folder.RunOnPart(arguments);
  ASSERT_EQ(result.status, 0) << result.err;

  Eeprom expected = kSeed;
  if (c.imageFirst >= 0) expected = cli_test::Overlay(expected, kImage, c.imageFirst, c.imageLast);
  if (c.arguments.front() == "erase") {
    for (int address = 0; address <= 0xFF; ++address) expected[address] = 0xFF;
  }
  for (std::size_t i = 0; i < c.value.size(); ++i) expected[c.address + i] = c.value[i];
  EXPECT_EQ(folder.Dump(), ImageText(expected, 0, 2047));

  const std::vector<std::string> out = cli_test::LinesBesideCrc(result.out);
  ASSERT_FALSE(out.empty());
  std::string last = c.lastLine;
  if (const auto at = last.find("{file}"); at != std::string::npos) {
    last.replace(at, 6, folder / "image.txt");
  }
  EXPECT_EQ(out.back(), last);
  char where[16];
  std::snprintf(where, sizeof where, "0x%03X-0x%03X", c.address,
                c.address + static_cast<int>(c.value.size()) - 1);
  EXPECT_NE(result.out.find("from the pool 'p' at " + std::string(where)), std::string::npos)
      << result.out;
}

INSTANTIATE_TEST_SUITE_P(Formats, SerialPlacement, testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

// One run after another on the same store: the status and the number each part got.
struct Step {
  std::vector<std::string> arguments;  // after "program --serial 100,4,be"
  int status;
  std::string serial;  // the "Serial N" the run printed; "" for none
  std::string err;     // a piece of standard error
};

struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
  std::string pools;  // the line serials prints afterwards
};
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kLine1 = {"--serial-pool", "line1", "--serial-start", "1000"};
std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}
// The field is the first request written: a write refused by the part fails after it went out,
// a programmer gone from the start before anything was sent.
const std::vector<std::string> kFailing = {"--sim-write-protect"};
const std::vector<std::string> kNothingSent = {"--sim-unplug-after", "0"};

const SequenceCase kSequences[] = {
    {"AFailedPartsNumberIsReusedByDefault",
     {{kLine1, 0, "1000", ""},
      {With(kLine1, kNothingSent), 4, "1001", ""},
      {kLine1, 0, "1001", ""},
      {kLine1, 0, "1002", ""}},
     "line1: from 1000 step 1, no end; next 1003; used 3, free again 0, retired 0, pending 0"},
    {"AFailedPartsNumberIsBurnedWhenAsked",
     {{kLine1, 0, "1000", ""},
      {With(kLine1, With(kNothingSent, {"--serial-on-fail", "burn"})), 4, "1001", ""},
      {kLine1, 0, "1002", ""}},
     "line1: from 1000 step 1, no end; next 1003; used 2, free again 0, retired 1, pending 0"},
    {"ANumberWrittenToAFailedPartIsNeverReused",
     {{kLine1, 0, "1000", ""},
      {With(kLine1, kFailing), 1, "1001", ""},
      {With(kLine1, With(kFailing, {"--serial-on-fail", "reuse"})), 1, "1002", ""},
      {kLine1, 0, "1003", ""}},
     "line1: from 1000 step 1, no end; next 1004; used 2, free again 0, retired 2, pending 0"},
    // The number back in the pool goes to the next part, which then decides its fate.
    {"AFreedNumberGoesToTheNextPart",
     {{With(kLine1, kNothingSent), 4, "1000", ""},
      {With(kLine1, With(kNothingSent, {"--serial-on-fail", "burn"})), 4, "1000", ""},
      {With(kLine1, kNothingSent), 4, "1001", ""},
      {With(kLine1, kFailing), 1, "1001", ""},
      {kLine1, 0, "1002", ""}},
     "line1: from 1000 step 1, no end; next 1003; used 1, free again 0, retired 2, pending 0"},
    {"StepAndEndThenExhausted",
     {{{"--serial-pool", "s", "--serial-start", "10", "--serial-step", "5", "--serial-end", "16"},
       0, "10", ""},
      {{"--serial-pool", "s"}, 0, "15", ""},
      {{"--serial-pool", "s"}, 6, "", "the pool 's' is exhausted (from 10 step 5 to 16); nothing "
                                       "was written"}},
     "s: from 10 step 5 to 16; next none (exhausted); used 2, free again 0, retired 0, pending 0"},
    {"OtherParametersForAPoolAreRefused",
     {{kLine1, 0, "1000", ""},
      {{"--serial-pool", "line1", "--serial-start", "2000"}, 2, "",
       "the pool 'line1' exists with other parameters (from 1000 step 1, no end)"},
      {With(kLine1, {"--serial-step", "2"}), 2, "", "exists with other parameters"},
      {With(kLine1, {"--serial-end", "5000"}), 2, "", "exists with other parameters"},
      {{"--serial-pool", "line1"}, 0, "1001", ""}},
     "line1: from 1000 step 1, no end; next 1002; used 2, free again 0, retired 0, pending 0"},
    {"AnUnknownPoolNeedsItsStart",
     {{{"--serial-pool", "nosuch"}, 2, "", "there is no pool 'nosuch' in 'station.sqlite' yet"}},
     ""},
    {"AValueThatDoesNotFitIsNeverReserved",
     {{{"--serial-pool", "big", "--serial-start", "0xFFFFFFFF"}, 0, "4294967295", ""},
      {{"--serial-pool", "big"}, 6, "",
       "--serial: the value 4294967296 does not fit in 4 bytes (the next number of the pool "
       "'big'); nothing was written"}},
     "big: from 4294967295 step 1, no end; next 4294967296; used 1, free again 0, retired 0, "
     "pending 0"},
};

class SerialSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(SerialSequence, EachPartGetsTheNumberTheProtocolGives) {
  StationFolder folder;
  int index = 0;
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE("run " + std::to_string(++index));
    WriteText(folder / "dump.txt", "");
    std::filesystem::remove(folder / "HidLog.txt");
    const CliResult result =
        folder.RunOnPart(With({"program", "--serial", "100,4,be"}, step.arguments));
    EXPECT_EQ(result.status, step.status) << result.err;
    const std::string printed = "Serial " + step.serial + " from";
    EXPECT_EQ(result.out.find("Serial ") != std::string::npos, !step.serial.empty()) << result.out;
    if (!step.serial.empty()) {
      EXPECT_NE(result.out.find(printed), std::string::npos) << result.out;
    }
    EXPECT_NE(result.err.find(step.err), std::string::npos) << result.err;
    if (step.status == 2 || step.status == 6) {
      // Refused before anything was written: a bad pool before the part is looked for, a number
      // that cannot be given before a pass starts.
      EXPECT_EQ(folder.Dump(), step.status == 2 ? "" : ImageText(kSeed, 0, 2047));
      EXPECT_EQ(ReadText(folder / "HidLog.txt"), "<missing>");
    }
  }
  const std::vector<std::string> pools = folder.Serials();
  if (GetParam().pools.empty()) {
    EXPECT_EQ(pools, std::vector<std::string>{});
  } else {
    EXPECT_EQ(pools, std::vector<std::string>{GetParam().pools});
  }
}

INSTANTIATE_TEST_SUITE_P(Pools, SerialSequence, testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed part's number goes back to the pool only while no write request covering its field
// was sent: the field at 0x7F0, after an image of 0x000-0x3FF, is written by the pass's last
// request (64 for the image, then the field's; a request and its reply are two reports).
struct ReachCase {
  const char* name;
  std::vector<std::string> failure;  // the first part's
  int status;
  bool seeded;           // the part held "5000" in the field before
  bool onThePart;        // the failed part holds the number afterwards
  bool reused;           // the second part gets the first part's number
  std::string reason;    // the first part's record's reason
};
void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

const std::string kMayBeOnThePart = "number 5000 retired: it may be on the failed part";
const std::string kUnplugged = "the programmer 1209:0001 was unplugged during the pass";
const ReachCase kReaches[] = {
    {"UnpluggedBeforeTheField", {"--sim-unplug-after", "20"}, 4, false, false, true, kUnplugged},
    {"UnpluggedJustBeforeTheField", {"--sim-unplug-after", "127"}, 4, false, false, true,
     kUnplugged},
    {"UnpluggedAsTheFieldIsSent", {"--sim-unplug-after", "129"}, 4, false, true, false,
     kUnplugged + "; " + kMayBeOnThePart},
    {"UnpluggedInTheReadBack", {"--sim-unplug-after", "140"}, 4, false, true, false,
     kUnplugged + "; " + kMayBeOnThePart},
    // The part keeps its contents, but the request went out: its fate is not known.
    {"WriteRefusedReuseAsked", {"--sim-write-protect", "--serial-on-fail", "reuse"}, 1, false,
     false, false, "Program EEPROM Failed!; " + kMayBeOnThePart},
    {"BurnedBeforeTheField", {"--sim-unplug-after", "20", "--serial-on-fail", "burn"}, 4, false,
     false, false, kUnplugged},
    {"StoppedBeforeTheField", {"--sim-silent", "--timeout", "0.5"}, 3, false, false, true,
     "stopped after --timeout 0.5 s"},
    // The field's request is left out, the part holding its bytes already; the pass goes on past
    // it (the read of 65 requests, 64 written) and fails in the read-back.
    {"AlreadyOnThePartWithChangedOnly", {"--changed-only", "--sim-unplug-after", "268"}, 4, true,
     true, false, kUnplugged + "; " + kMayBeOnThePart},
};

class SerialReach : public testing::TestWithParam<ReachCase> {};

TEST_P(SerialReach, TheNumberGoesBackOnlyWhenItsFieldWasNeverSent) {
  const ReachCase& c = GetParam();
  StationFolder folder(0x000, 0x3FF);
  const std::vector<std::string> part = {"program", "--serial", "7F0,4,dec", "--serial-pool", "p",
                                         "--serial-start", "5000"};
  if (c.seeded) {
    Eeprom seed = kSeed;
    std::copy_n("5000", 4, seed.begin() + 0x7F0);
    WriteText(folder / "seed.txt", ImageText(seed, 0, 2047));
  }
  const CliResult failed = folder.RunOnPart(With(part, c.failure));
  ASSERT_EQ(failed.status, c.status) << failed.err;
  const std::string dump = folder.Dump();
  const CliResult next = folder.RunOnPart(part);
  ASSERT_EQ(next.status, 0) << next.err;
  const std::string second = c.reused ? "5000" : "5001";
  EXPECT_NE(next.out.find("Serial " + second + " from the pool 'p' at 0x7F0-0x7F3"),
            std::string::npos)
      << next.out;
  // What the failed part holds in the field: "5000", or the seed's bytes.
  const std::string held = c.onThePart ? "0x07F0 0x35\n0x07F1 0x30\n0x07F2 0x30\n0x07F3 0x30\n"
                                       : ImageText(kSeed, 0x7F0, 0x7F3);
  EXPECT_NE(dump.find(held), std::string::npos) << held;
  const std::vector<std::string> records = folder.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Fields(records[0])[kValue], "5000");
  EXPECT_EQ(Fields(records[0])[kReason], c.reason);
  EXPECT_EQ(Fields(records[1])[kValue], second);
  EXPECT_EQ(folder.Serials(),
            std::vector<std::string>{"p: from 5000 step 1, no end; next " +
                                     std::string(c.reused ? "5001; used 1, free again 0, retired 0"
                                                          : "5002; used 1, free again 0, retired 1") +
                                     ", pending 0"});
}

INSTANTIATE_TEST_SUITE_P(Failures, SerialReach, testing::ValuesIn(kReaches),
                         [](const auto& info) { return std::string(info.param.name); });

// With the field at 0x7F0, after an image of 0x000-0x3FF, Program writes 65 requests (the image's
// 64 and the field's) of the 128 from 0x000 to 0x7F3; its read-back reads those same 65 and
// compares their bytes, unless --readback keeps the whole range as a file.
struct ReadBackCase {
  const char* name;
  std::vector<std::string> arguments;  // beside the part's program with its number
  int status;
  int reads;            // read requests in the log
  int mismatches;       // in the part's record
  std::string note;     // on standard error; empty: none
};
void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << c.name; }

const ReadBackCase kReadBacks[] = {
    {"ReadsTheRequestsWritten", {}, 0, 65, 0, ""},
    // The image's bytes already match the part: only the field's request shows the refusal.
    {"FindsAFieldTheWriteMissed", {"--sim-write-protect"}, 1, 65, 4, ""},
    {"ReadsTheWholeRangeForAFile", {"--readback", "rb.txt"}, 0, 128, 0,
     "--readback: reading back the whole range 0x000-0x7F3 for the file"},
};

class SerialReadBack : public testing::TestWithParam<ReadBackCase> {};

TEST_P(SerialReadBack, ReadsWhatTheWriteSentAndComparesTheField) {
  const ReadBackCase& c = GetParam();
  StationFolder folder(0x000, 0x3FF);
  WriteText(folder / "image.txt", ImageText(kSeed, 0x000, 0x3FF));
  const CliResult result = folder.RunOnPart(
      With({"program", "--serial", "7F0,4,dec", "--serial-pool", "p", "--serial-start", "5000"},
           c.arguments));
  ASSERT_EQ(result.status, c.status) << result.err;

  const std::string log = ReadText(folder / "HidLog.txt");
  EXPECT_EQ(cli_test::CountCommandLines(log, "00, 12, "), 65);
  EXPECT_EQ(cli_test::CountCommandLines(log, "00, 56, "), c.reads);
  if (c.note.empty()) {
    EXPECT_EQ(result.err.find("--readback"), std::string::npos) << result.err;
  } else {
    EXPECT_NE(result.err.find(c.note), std::string::npos) << result.err;
  }
  const std::vector<std::string> out = cli_test::LinesBesideCrc(result.out);
  if (c.mismatches == 0) {
    EXPECT_EQ(out.back(), "Program EEPROM succeeds!");
  } else {
    // The field's first byte, '5', where the part kept its own.
    char first[40];
    std::snprintf(first, sizeof first, "0x07F0: file 0x35, device 0x%02X", kSeed[0x7F0]);
    EXPECT_NE(std::find(out.begin(), out.end(), first), out.end()) << result.out;
    EXPECT_EQ(out.back(), std::to_string(c.mismatches) + " of 1028 bytes differ");
  }
  const std::vector<std::string> records = folder.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Fields(records[0])[kMismatches], std::to_string(c.mismatches));
  EXPECT_EQ(Fields(records[0])[kFirstMismatch], c.mismatches == 0 ? "" : "0x07F0");
  if (!c.note.empty()) {
    Eeprom part = kSeed;
    std::copy_n("5000", 4, part.begin() + 0x7F0);
    EXPECT_EQ(ReadText(folder / "rb.txt"), WrittenAsText(ImageText(part, 0, 0x7F3)));
  }
}

INSTANTIATE_TEST_SUITE_P(Program, SerialReadBack, testing::ValuesIn(kReadBacks),
                         [](const auto& info) { return std::string(info.param.name); });

// With the field outside the image, the image's CRC line is of the file's own range and the
// part's of the range written.
TEST(SerialCrcLines, NameTheImagesRangeAndTheRangeWritten) {
  StationFolder folder(0x000, 0x3FF);
  const CliResult result = folder.RunOnPart({"program", "--serial", "7F0,4,dec", "--serial-pool",
                                             "p", "--serial-start", "5000"});
  ASSERT_EQ(result.status, 0) << result.err;
  std::array<std::uint8_t, 2048> named{};
  std::fill(named.begin(), named.begin() + 0x400, 1);
  std::fill(named.begin() + 0x7F0, named.begin() + 0x7F4, 1);
  Eeprom part = cli_test::Overlay(kSeed, kImage, 0x000, 0x3FF);
  std::copy_n("5000", 4, part.begin() + 0x7F0);
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(result.out)) {
    if (line.rfind("CRC-32 ", 0) == 0) lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       station::Crc32Line(station::Crc32(kImage.data(), {0x000, 0x3FF}),
                                          {0x000, 0x3FF}) +
                           " of the image file",
                       station::Crc32Line(station::Crc32(part.data(), {0x000, 0x7F3},
                                                         named.data()),
                                          {0x000, 0x7F3}) +
                           " of the part"}));
}

// Other sources of the value: the part itself (--serial-keep) and the operator's command.
struct SourceCase {
  const char* name;
  std::vector<std::string> arguments;  // after "program --serial 100,4,bytes"
  bool blankField;                     // the part holds 0xFF at 0x100-0x103
  int status;
  std::optional<Bytes> field;          // the part's 0x100-0x103 afterwards; none: untouched
  std::string out;                     // a piece of standard output
  std::string err;                     // a piece of standard error
  int drawn;                           // numbers drawn from the pool "p"
};
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kPool = {"--serial-pool", "p", "--serial-start", "0x0A0B0C0D"};

const SourceCase kSources[] = {
    {"KeepsWhatThePartHolds", With({"--serial-keep"}, kPool), false, 0,
     Bytes{kSeed[0x100], kSeed[0x101], kSeed[0x102], kSeed[0x103]},
     "kept: the part holds it at 0x100-0x103", "", 0},
    {"DrawsForAnErasedField", With({"--serial-keep"}, kPool), true, 0,
     Bytes{0x0A, 0x0B, 0x0C, 0x0D}, "Serial 168496141 from the pool 'p'", "", 1},
    {"CommandsValue", {"--serial-cmd", "echo 00:1A:2B"}, false, 0, Bytes{0x00, 0x1A, 0x2B, 0x00},
     "Serial 001A2B from --serial-cmd at 0x100-0x103", "", 0},
    {"CommandSeesTheProgrammersPath",
     {"--serial-cmd", "printf '%s' \"$DORVANE_PATH\" | head -c 4 | od -An -tx1 | tr -d ' \\n'"}, false, 0,
     Bytes{'s', 'i', 'm', ':'}, "Serial 73696D3A from", "", 0},
    {"CommandFails", {"--serial-cmd", "echo 01; exit 3"}, false, 6, std::nullopt, "",
     "dorvane-cli: the --serial-cmd command exited with status 3; nothing was written", 0},
    {"CommandPrintsNothing", {"--serial-cmd", "true"}, false, 6, std::nullopt, "",
     "the --serial-cmd command printed nothing; nothing was written", 0},
    {"CommandPrintsTooMuch", {"--serial-cmd", "echo 01-02-03-04-05"}, false, 6, std::nullopt, "",
     "--serial: the value 0102030405 does not fit in 4 bytes (printed by the --serial-cmd "
     "command); nothing was written", 0},
    {"CommandPrintsNoBytes", {"--serial-cmd", "echo serial 12"}, false, 6, std::nullopt, "",
     "the --serial-cmd command printed 'serial 12', not hexadecimal bytes", 0},
    // A child left running holds the output open: the shell's end ends the command.
    {"CommandLeavesAChildRunning", {"--serial-cmd", "sleep 100 & echo 00:1A:2B"}, false, 0,
     Bytes{0x00, 0x1A, 0x2B, 0x00}, "Serial 001A2B from --serial-cmd at 0x100-0x103", "", 0},
};

class SerialSources : public testing::TestWithParam<SourceCase> {};

TEST_P(SerialSources, GiveThePartItsValue) {
  const SourceCase& c = GetParam();
  StationFolder folder;
  Eeprom seed = kSeed;
  if (c.blankField) std::fill(seed.begin() + 0x100, seed.begin() + 0x104, 0xFF);
  WriteText(folder / "seed.txt", ImageText(seed, 0, 2047));
  const CliResult result =
      folder.RunOnPart(With({"program", "--serial", "100,4,bytes"}, c.arguments));
  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
  EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
  Eeprom expected = seed;
  if (c.field) {
    expected = cli_test::Overlay(seed, kImage, 0x100, 0x13F);
    std::copy(c.field->begin(), c.field->end(), expected.begin() + 0x100);
  }
  EXPECT_EQ(folder.Dump(), ImageText(expected, 0, 2047));
  const std::vector<std::string> records = folder.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Fields(records[0])[kResult], c.status == 0 ? "pass" : "error") << records[0];
  if (c.drawn == 0) {
    const std::vector<std::string> pools = folder.Serials();
    EXPECT_TRUE(pools.empty() || pools[0].find("next 168496141; used 0") != std::string::npos)
        << pools[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, SerialSources, testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

// The processes of the group `group` that have not ended (zombies left to a parent that does
// not reap them have ended).
std::vector<pid_t> LiveMembers(pid_t group) {
  std::vector<pid_t> members;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string stat = ReadText(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // After the name: state, parent, group.
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    pid_t memberOf = 0;
    if (rest >> state >> parent >> memberOf && memberOf == group && state != 'Z') {
      members.push_back(std::stoi(entry.path().filename().string()));
    }
  }
  return members;
}

// The command's shell as it wrote it into `file`; 0 when the file has not come within the limit.
pid_t ShellOf(const std::string& file) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < giveUp) {
    const std::string text = ReadText(file);
    if (!text.empty() && text.back() == '\n') return std::stoi(text);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// A command that runs too long is ended with its whole group: by its own limit, by --timeout, by
// a stop signal, and at once by a second one when it ignores SIGTERM.
struct BoundCase {
  const char* name;
  std::vector<std::string> arguments;  // after the command
  const char* command;
  std::vector<int> signals;  // sent once the command runs, a third of a second apart
  int status;
  std::string err;
  std::string result;  // the record's; empty: no record is looked for
};
void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

// Its standard error is not the run's, so a command left running cannot hold the test's reading
// of the run's output.
constexpr const char* kLongCommand = "exec 2>/dev/null; echo $$ > shell.pid; sleep 12";

const BoundCase kBounds[] = {
    {"ItsOwnLimit", {"--serial-cmd-timeout", "1"}, kLongCommand, {}, 6,
     "dorvane-cli: the --serial-cmd command did not end within --serial-cmd-timeout 1 s; nothing "
     "was written\n",
     "error"},
    {"Timeout", {"--timeout", "2"}, kLongCommand, {}, 3,
     "dorvane-cli: stopped after --timeout 2 s\n", "stopped"},
    {"Sigint", {}, kLongCommand, {SIGINT}, 3, "dorvane-cli: stopped by SIGINT\n", "stopped"},
    {"Sigterm", {}, kLongCommand, {SIGTERM}, 3, "dorvane-cli: stopped by SIGTERM\n", "stopped"},
    {"SecondSigintWhileTheCommandIgnoresSigterm", {},
     "exec 2>/dev/null; trap '' TERM; echo $$ > shell.pid; sleep 12; sleep 12", {SIGINT, SIGINT}, -1, "", ""},
};

class SerialCommandBounds : public testing::TestWithParam<BoundCase> {};

TEST_P(SerialCommandBounds, EndTheCommandsGroup) {
  const BoundCase& c = GetParam();
  StationFolder folder;
  std::vector<std::string> arguments = {"program", "--serial", "100,4,bytes", "--serial-cmd",
                                        c.command, "--sim-seed", "seed.txt", "--sim-dump",
                                        "dump.txt", "--file", "image.txt", "--quiet",
                                        "--station-db", "station.sqlite"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  cli_test::CliProcess run(arguments, folder / "");
  ASSERT_TRUE(run.Started());
  const pid_t shell = ShellOf(folder / "shell.pid");
  ASSERT_NE(shell, 0);
  for (const int signalNumber : c.signals) {
    run.Signal(signalNumber);
    std::this_thread::sleep_for(std::chrono::milliseconds(330));
  }
  const CliResult result = run.Finish();
  if (c.status >= 0) {
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.err, c.err);
  } else {
    EXPECT_EQ(result.signal, SIGINT) << result.err;
  }
  EXPECT_EQ(LiveMembers(shell), std::vector<pid_t>{}) << "the command's group outlived the run";
  if (c.status >= 0) {
    EXPECT_EQ(folder.Dump(), ImageText(kSeed, 0, 2047)) << "the part was written";
  }
  if (!c.result.empty()) {
    const std::vector<std::string> records = folder.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Fields(records[0])[kResult], c.result) << records[0];
  }
}

INSTANTIATE_TEST_SUITE_P(SerialCommand, SerialCommandBounds, testing::ValuesIn(kBounds),
                         [](const auto& info) { return std::string(info.param.name); });

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string error;
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

const UsageCase kUsage[] = {
    {"SerialWithoutASource", {"program", "--serial", "100,4,be"},
     "--serial needs --serial-pool NAME or --serial-cmd CMD, where its values come from"},
    {"TwoSources", {"program", "--serial", "100,4,be", "--serial-pool", "p", "--serial-cmd", "x"},
     "--serial-pool and --serial-cmd are two sources; give one"},
    {"KeepWithoutSerial", {"program", "--serial-keep"}, "--serial-keep needs --serial"},
    {"PoolWithoutSerial", {"program", "--serial-pool", "p", "--serial-start", "1"},
     "--serial-pool needs --serial ADDR,LEN,FORMAT"},
    {"SerialOnVerify", {"verify", "--serial", "100,4,be", "--serial-pool", "p"},
     "--serial applies to write, program and erase"},
    {"StartWithoutPool", {"program", "--serial-start", "1"}, "need --serial-pool"},
    {"EndBelowStart",
     {"program", "--serial", "100,4,be", "--serial-pool", "p", "--serial-start", "10",
      "--serial-end", "9"},
     "--serial-end 9 lies below --serial-start 10"},
    {"StepZero",
     {"program", "--serial", "100,4,be", "--serial-pool", "p", "--serial-start", "1",
      "--serial-step", "0"},
     "--serial-step needs a number from 1 to"},
    {"StartTooLarge",
     {"program", "--serial", "100,4,be", "--serial-pool", "p", "--serial-start",
      "9223372036854775808"},
     "--serial-start needs a number from 0 to 9223372036854775807"},
    {"BadOnFail", {"program", "--serial-on-fail", "keep"}, "--serial-on-fail needs reuse or burn"},
    {"CommandTimeoutWithoutCommand",
     {"program", "--serial", "100,4,be", "--serial-pool", "p", "--serial-cmd-timeout", "5"},
     "--serial-cmd-timeout needs --serial-cmd CMD"},
    {"CommandTimeoutZero",
     {"program", "--serial", "100,4,bytes", "--serial-cmd", "x", "--serial-cmd-timeout", "0"},
     "--serial-cmd-timeout needs a positive number of seconds, not '0'"},
    {"RecordsOfAnotherKind", {"program", "--records", "parts.txt"},
     "--records needs a file name ending in .csv or .jsonl, not 'parts.txt'"},
    {"RecordsTakesNoFile", {"records", "--file", "x.txt"}, "--file"},
    {"RecordsTakesNoSimulation", {"records", "--simulate"}, "--simulate does not apply to records"},
    {"RecordsFormatOfImages", {"records", "--format", "bin"}, "--format for records takes csv or jsonl"},
    {"RecordsFormatElsewhere", {"read", "--format", "jsonl"}, "apply to records only"},
    {"SinceMalformed", {"records", "--since", "yesterday"}, "--since needs a UTC time"},
    {"SinceElsewhere", {"serials", "--since", "2026-01-01"}, "--since does not apply to serials"},
    {"PoolFilterElsewhere", {"program", "--pool", "p"}, "--pool applies to serials only"},
    {"StationOnList", {"list", "--station-db", "x.sqlite"}, "--station-db does not apply to list"},
    // Each field's source follows its --serial.
    {"SourceBeforeTheFirstField",
     {"program", "--serial-pool", "p", "--serial", "100,4,be", "--serial-start", "1"},
     "--serial-pool comes before any --serial: give each field's source after its --serial "
     "ADDR,LEN,FORMAT"},
    {"SecondFieldWithoutASource",
     {"program", "--serial", "100,4,be", "--serial-pool", "p", "--serial", "110,4,be"},
     "--serial needs --serial-pool NAME or --serial-cmd CMD, where its values come from"},
    {"SecondFieldsListAsANumber",
     {"program", "--serial", "100,4,be", "--serial-pool", "p", "--serial", "110,4,be",
      "--serial-pool", "m", "--serial-list", "macs.txt"},
     "--serial-list gives bytes, so --serial's FORMAT must be bytes"},
    {"FieldsOverlap",
     {"program", "--serial", "100,4,be", "--serial-pool", "p", "--serial", "7E0,6,bytes",
      "--serial-cmd", "x", "--serial", "0FE,3,dec", "--serial-pool", "q"},
     "--serial 0x100,4 and --serial 0x0FE,3 overlap; give each field bytes of its own"},
    {"NinthField",
     {"program", "--serial", "000,1,be", "--serial", "010,1,be", "--serial", "020,1,be",
      "--serial", "030,1,be", "--serial", "040,1,be", "--serial", "050,1,be", "--serial",
      "060,1,be", "--serial", "070,1,be", "--serial", "080,1,be"},
     "--serial: a part takes at most 8 fields, not a 9th ('080,1,be')"},
    {"CounterAsBytesBesideAnotherField",
     {"program", "--serial", "100,4,dec", "--serial-pool", "p", "--serial-start", "1",
      "--serial", "7E0,6,bytes", "--serial-pool", "m", "--serial-start", "1"},
     "--serial 0x7E0,6,bytes: a counter's format must be `be`, `le`, `dec` or `hex`"},
    {"TimeoutWithoutAnyFieldsCommand",
     {"program", "--serial", "100,4,be", "--serial-pool", "p", "--serial", "110,4,be",
      "--serial-pool", "q", "--serial-cmd-timeout", "5"},
     "--serial-cmd-timeout needs --serial-cmd CMD"},
};

class StationUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(StationUsage, IsRefusedBeforeAnythingRuns) {
  TempFolder folder;
  const CliResult result = cli_test::RunCli(GetParam().arguments, folder / "");
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find(GetParam().error), std::string::npos) << result.err;
  EXPECT_EQ(folder.Names(), std::set<std::string>{}) << "a file was made";
}

INSTANTIATE_TEST_SUITE_P(Options, StationUsage, testing::ValuesIn(kUsage),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace station_test
