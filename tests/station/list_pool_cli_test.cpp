// List pools through the real dorvane-cli against the simulated programmer: how a list file's
// values are read and land on the part, the file's refusals before anything is touched, and the
// allocation protocol over a list's positions.
#include <set>

#include "store/process_identity.h"
#include "store/sqlite_store.h"
#include "station_cli.h"

namespace station_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<std::string> Program(const std::string& field, std::vector<std::string> tail) {
  std::vector<std::string> arguments = {"program", "--serial", field};
  arguments.insert(arguments.end(), tail.begin(), tail.end());
  return arguments;
}

struct SpellingCase {
  const char* name;
  std::string list;    // the file's text
  std::string field;   // --serial
  Bytes bytes;         // the field's bytes on the part afterwards
  std::string serial;  // as printed and recorded
};
void PrintTo(const SpellingCase& c, std::ostream* os) { *os << c.name; }

const SpellingCase kSpellings[] = {
    {"Colons", "02:00:5e:10:00:01\n", "100,6,bytes", {0x02, 0x00, 0x5E, 0x10, 0x00, 0x01},
     "02005E100001"},
    {"DashesUpperCase", "02-00-5E-10-00-0A\n", "100,6,bytes", {0x02, 0x00, 0x5E, 0x10, 0x00, 0x0A},
     "02005E10000A"},
    {"NoSeparators", "02005e1000ff", "100,6,bytes", {0x02, 0x00, 0x5E, 0x10, 0x00, 0xFF},
     "02005E1000FF"},
    {"TextsBytes", "\"SN-7 x\"\n", "100,7,bytes", {'S', 'N', '-', '7', ' ', 'x', 0x00},
     "534E2D37207800"},
    {"CommentsAndBlankLinesSkipped", "# line 1's MACs\n\n   \n#02:00:00:00:00:00\n  0A0B  \n",
     "100,2,bytes", {0x0A, 0x0B}, "0A0B"},
    {"WindowsLineEnds", "\r\n# x\r\n0a:0b:0c\r\n", "100,3,bytes", {0x0A, 0x0B, 0x0C}, "0A0B0C"},
    // A shorter value is followed by zero bytes, as --serial's bytes format does; what is told
    // and recorded is the bytes written.
    {"ShorterThanTheField", "0A0B\n", "13E,4,bytes", {0x0A, 0x0B, 0x00, 0x00}, "0A0B0000"},
};

class ListSpelling : public testing::TestWithParam<SpellingCase> {};

TEST_P(ListSpelling, TheFirstValueLandsOnThePartAsWritten) {
  const SpellingCase& c = GetParam();
  StationFolder folder;
  WriteText(folder / "list.txt", c.list);
  const CliResult result = folder.RunOnPart(
      Program(c.field, {"--serial-pool", "l", "--serial-list", "list.txt", "--json"}));
  ASSERT_EQ(result.status, 0) << result.err;
  const int address = std::stoi(c.field.substr(0, 3), nullptr, 16);
  Eeprom expected = cli_test::Overlay(kSeed, kImage, 0x100, 0x13F);
  std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + address);
  EXPECT_EQ(folder.Dump(), ImageText(expected, 0, 2047));
  const std::vector<std::string> events = SplitLines(result.out);
  ASSERT_FALSE(events.empty());
  EXPECT_NE(events.back().find("\"serial\":\"" + c.serial + "\""), std::string::npos)
      << events.back();
  EXPECT_NE(events.back().find("\"reason\":\"Program EEPROM succeeds!\""), std::string::npos)
      << events.back();
  const std::vector<std::string> records = folder.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Fields(records[0])[kValue], c.serial);
  EXPECT_EQ(Fields(records[0])[kPool], "l");
}

INSTANTIATE_TEST_SUITE_P(Values, ListSpelling, testing::ValuesIn(kSpellings),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  std::string list;  // the file's text; "<none>": no file
  std::string field;
  std::string error;  // standard error's line
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const RefusalCase kRefusals[] = {
    {"NotHex", "# MACs\n02:00:5e:10:00:01\n02:00:5g:10:00:02\n", "100,6,bytes",
     "dorvane-cli: --serial-list: list.txt:3: '02:00:5g:10:00:02' is no value: hexadecimal "
     "bytes (02:00:5e:10:00:01) or \"text\""},
    {"OddDigits", "0A0B0\n", "100,6,bytes", "list.txt:1: '0A0B0' is no value"},
    {"MixedSeparators", "\n02:00-5e\n", "100,6,bytes", "list.txt:2: '02:00-5e' is no value"},
    {"UnclosedText", "\"SN-1\n", "100,6,bytes", "list.txt:1: '\"SN-1' is no value"},
    {"EmptyText", "\"\"\n", "100,6,bytes", "list.txt:1: '\"\"' is no value"},
    {"LongerThanTheField", "0A0B0C\n0A0B0C0D0E\n", "100,4,bytes",
     "dorvane-cli: --serial-list: list.txt:2: the value 0A0B0C0D0E does not fit in 4 bytes"},
    {"NoValues", "# nothing yet\n\n", "100,4,bytes",
     "dorvane-cli: --serial-list: list.txt: holds no values"},
    {"NoFile", "<none>", "100,4,bytes",
     "dorvane-cli: --serial-list: list.txt: No such file or directory"},
    {"AFormatOtherThanBytes", "0A0B\n", "100,4,be",
     "--serial-list gives bytes, so --serial's FORMAT must be bytes"},
    // Two values the part would hold alike: compared as bytes, zeros up to the field's length.
    {"SameBytesSpelledOtherwise", "02:00:5e:10:00:01\n# again\n\n02005E100001\n", "100,6,bytes",
     "dorvane-cli: --serial-list: list.txt:4: the value 02005E100001 repeats line 1's: the part "
     "would hold 02005E100001 for both"},
    {"TextAndItsBytes", "\"AB\"\n0A0B\n4142\n", "100,2,bytes",
     "list.txt:3: the value 4142 repeats line 1's: the part would hold 4142 for both"},
    {"SameOnceZerosFollow", "0102\n010200\n", "100,3,bytes",
     "list.txt:2: the value 010200 repeats line 1's: the part would hold 010200 for both"},
    {"ShorterSameOnceZerosFollow", "0A\n01\n010000\n", "100,4,bytes",
     "list.txt:3: the value 010000 repeats line 2's: the part would hold 01000000 for both"},
};

class ListRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(ListRefusal, IsTold2BeforeTheStoreOrThePartIsTouched) {
  const RefusalCase& c = GetParam();
  StationFolder folder;
  if (c.list != "<none>") WriteText(folder / "list.txt", c.list);
  const CliResult result =
      folder.RunOnPart(Program(c.field, {"--serial-pool", "l", "--serial-list", "list.txt"}));
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
  EXPECT_EQ(ReadText(folder / "station.sqlite"), "<missing>");
  EXPECT_EQ(ReadText(folder / "HidLog.txt"), "<missing>");
  EXPECT_EQ(ReadText(folder / "dump.txt"), "<missing>");
}

INSTANTIATE_TEST_SUITE_P(Files, ListRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// One run after another on the same store, as the counter pools' sequences.
struct Step {
  std::vector<std::string> arguments;  // after "program --serial 100,6,bytes"
  int status;
  std::string serial;  // the value the run printed; "" for none
  std::string err;     // a piece of standard error
};

struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
  std::string pools;  // the line serials prints afterwards
};
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

const std::string kMacs = "02:00:5e:10:00:01\n02:00:5e:10:00:02\n02:00:5e:10:00:03\n";
const std::vector<std::string> kList = {"--serial-pool", "macs", "--serial-list", "macs.txt"};
const std::vector<std::string> kNamed = {"--serial-pool", "macs"};
std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}
// The field is the first request written: a write-protected part has it sent, a programmer
// gone from the start has nothing sent.
const std::vector<std::string> kFailing = {"--sim-unplug-after", "0"};
const std::vector<std::string> kBurn = {"--sim-unplug-after", "0", "--serial-on-fail", "burn"};
const std::vector<std::string> kWritten = {"--sim-write-protect"};

const SequenceCase kSequences[] = {
    {"ValuesComeInTheFilesOrderThenTheListIsExhausted",
     {{kList, 0, "02005E100001", ""},
      {kNamed, 0, "02005E100002", ""},  // the store holds the list: the file is not needed
      {kList, 0, "02005E100003", ""},
      {kList, 6, "", "the pool 'macs' is exhausted (a list of 3 values, CRC-32 0x"}},
     "used 3, free again 0, retired 0, pending 0"},
    {"AFailedPartsValueGoesToTheNextPart",
     {{kList, 0, "02005E100001", ""},
      {With(kList, kFailing), 4, "02005E100002", ""},
      {kList, 0, "02005E100002", ""},
      {kList, 0, "02005E100003", ""}},
     "next none (exhausted); used 3, free again 0, retired 0, pending 0"},
    {"AFailedPartsValueIsBurnedWhenAsked",
     {{With(kList, kBurn), 4, "02005E100001", ""},
      {kList, 0, "02005E100002", ""}},
     "next 02005E100003 (value 3); used 1, free again 0, retired 1, pending 0"},
    {"AValueWrittenToAFailedPartIsNeverReused",
     {{With(kList, kWritten), 1, "02005E100001", ""},
      {kList, 0, "02005E100002", ""}},
     "next 02005E100003 (value 3); used 1, free again 0, retired 1, pending 0"},
    {"TheEarliestFreeValueComesFirst",
     {{With(kList, kFailing), 4, "02005E100001", ""},
      {With(kList, kBurn), 4, "02005E100001", ""},
      {With(kList, kFailing), 4, "02005E100002", ""},
      {kList, 0, "02005E100002", ""}},
     "next 02005E100003 (value 3); used 1, free again 0, retired 1, pending 0"},
    {"AnotherListForThePoolIsRefused",
     {{kList, 0, "02005E100001", ""},
      {{"--serial-pool", "macs", "--serial-list", "other.txt"}, 2, "",
       "the pool 'macs' exists with other values (a list of 3 values, CRC-32 0x"},
      {{"--serial-pool", "macs", "--serial-start", "1"}, 2, "",
       "the pool 'macs' exists with other parameters (a list of 3 values"},
      {kNamed, 0, "02005E100002", ""}},
     "next 02005E100003 (value 3); used 2, free again 0, retired 0, pending 0"},
    {"ACounterPoolIsNoList",
     {{{"--serial-pool", "macs", "--serial-start", "5"}, 0, "5", ""},
      {kList, 2, "", "the pool 'macs' exists with other values (from 5 step 1, no end); "
                     "'macs.txt' holds a list of 3 values"}},
     "macs: from 5 step 1, no end; next 6;"},
    // The same values written otherwise are the same list.
    {"TheSameValuesSpelledOtherwiseAreTheSameList",
     {{kList, 0, "02005E100001", ""},
      {{"--serial-pool", "macs", "--serial-list", "respelled.txt"}, 0, "02005E100002", ""}},
     "next 02005E100003 (value 3); used 2"},
};

class ListSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(ListSequence, EachPartGetsTheValueTheProtocolGives) {
  StationFolder folder;
  WriteText(folder / "macs.txt", kMacs);
  WriteText(folder / "other.txt", kMacs + "02:00:5e:10:00:04\n");
  WriteText(folder / "respelled.txt",
            "# the same\n02005E100001\n\n02-00-5E-10-00-02\n02:00:5E:10:00:03\n");
  int index = 0;
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE("run " + std::to_string(++index));
    WriteText(folder / "dump.txt", "");
    std::filesystem::remove(folder / "HidLog.txt");
    const CliResult result =
        folder.RunOnPart(With({"program", "--serial", "100,6,bytes"}, step.arguments));
    EXPECT_EQ(result.status, step.status) << result.err;
    EXPECT_EQ(result.out.find("Serial ") != std::string::npos, !step.serial.empty()) << result.out;
    if (!step.serial.empty()) {
      EXPECT_NE(result.out.find("Serial " + step.serial + " from the pool 'macs'"),
                std::string::npos)
          << result.out;
    }
    EXPECT_NE(result.err.find(step.err), std::string::npos) << result.err;
    if (step.status == 2 || step.status == 6) {
      EXPECT_EQ(folder.Dump(), step.status == 2 ? "" : ImageText(kSeed, 0, 2047));
      EXPECT_EQ(ReadText(folder / "HidLog.txt"), "<missing>");
    }
  }
  const std::vector<std::string> pools = folder.Serials();
  ASSERT_EQ(pools.size(), 1u);
  EXPECT_NE(pools[0].find(GetParam().pools), std::string::npos) << pools[0];
}

INSTANTIATE_TEST_SUITE_P(Pools, ListSequence, testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// A value held by a run that ended unseen is retired, and its record tells the value, not its
// place in the list.
TEST(ListPool, AnAbandonedValueIsRetiredAndRecordedAsTheValue) {
  StationFolder folder;
  WriteText(folder / "macs.txt", kMacs);
  ASSERT_EQ(folder.RunOnPart(Program("100,6,bytes", kList)).status, 0);
  {
    std::string error;
    auto store = station::OpenSqliteStore(folder / "station.sqlite", false, error);
    ASSERT_TRUE(store) << error;
    station::Holder gone;
    gone.process = station::ThisProcess();
    gone.process.startTime += 1;  // this pid, but another process: no longer running
    ASSERT_TRUE(store->Reserve("macs", gone, error)) << error;
  }
  const CliResult result = folder.RunOnPart(Program("100,6,bytes", kNamed));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Serial 02005E100003 from the pool 'macs'"), std::string::npos)
      << result.out;
  const std::vector<std::string> records = folder.Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(Fields(records[1])[kValue], "02005E100002");
  EXPECT_EQ(Fields(records[1])[kResult], "error");
  EXPECT_EQ(Fields(records[1])[kReason].rfind("value 02005E100002 of the pool 'macs' retired", 0),
            0u)
      << records[1];
}

// A run naming an imported pool alone has no file to check: a value longer than its field is
// refused at the part, before anything is reserved or written.
TEST(ListPool, AStoredValueLongerThanTheFieldIsRefusedAtThePart) {
  StationFolder folder;
  WriteText(folder / "macs.txt", kMacs);
  ASSERT_EQ(folder.RunOnPart(Program("100,6,bytes", kList)).status, 0);
  WriteText(folder / "dump.txt", "");
  const CliResult result = folder.RunOnPart(Program("100,4,bytes", kNamed));
  EXPECT_EQ(result.status, 6);
  EXPECT_NE(result.err.find("--serial: the value 02005E100002 does not fit in 4 bytes (the next "
                            "value of the pool 'macs'); nothing was written"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(folder.Dump(), ImageText(kSeed, 0, 2047));
  const std::vector<std::string> pools = folder.Serials();
  ASSERT_EQ(pools.size(), 1u);
  EXPECT_NE(pools[0].find("next 02005E100002 (value 2); used 1, free again 0, retired 0, "
                          "pending 0"),
            std::string::npos)
      << pools[0];
}

// The end event carries the value of any source, and its reason is the pass's result, not
// what was put into the image before it.
TEST(ListPool, TheJsonEndEventCarriesACountersNumberToo) {
  StationFolder folder;
  const CliResult result = folder.RunOnPart(
      Program("100,4,be", {"--serial-pool", "p", "--serial-start", "1000", "--json"}));
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> events = SplitLines(result.out);
  ASSERT_FALSE(events.empty());
  EXPECT_NE(events.back().find("\"serial\":\"1000\""), std::string::npos) << events.back();
  EXPECT_NE(events.back().find("\"reason\":\"Program EEPROM succeeds!\""), std::string::npos)
      << events.back();
}

}  // namespace
}  // namespace station_test
