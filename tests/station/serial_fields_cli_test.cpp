// Several --serial fields on one part through the real dorvane-cli: each field's value from its
// own source lands in the part, every value is recorded, and each field's number is settled on
// its own terms in the part's one settlement.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "station_cli.h"

namespace station_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The first field, a decimal serial number; the second field's options follow it.
const std::vector<std::string> kSerialField = {"program",       "--serial",       "7F0,4,dec",
                                               "--serial-pool", "p",              "--serial-start",
                                               "5000"};

struct TwoFieldCase {
  const char* name;
  std::vector<std::string> arguments;  // the whole command line but the part's files
  std::string list;                    // macs.txt's text, when given
  bool seeded;                         // the part holds "4321" at 0x7F0 before
  Bytes serialBytes;                   // the part's 0x7F0-0x7F3 afterwards
  int macAddress;
  Bytes macBytes;
  std::vector<std::string> lines;  // the Serial lines, in the fields' order
  std::string pool;                // the record's pool, value and fields
  std::string value;
  std::string fields;
};
void PrintTo(const TwoFieldCase& c, std::ostream* os) { *os << c.name; }

const TwoFieldCase kTwoFields[] = {
    {"CounterAndList",
     With(kSerialField, {"--serial", "7E0,6,bytes", "--serial-pool", "macs", "--serial-list",
                         "macs.txt"}),
     "02:00:5e:10:00:01\n02:00:5e:10:00:02\n", false, Ascii("5000"), 0x7E0,
     {0x02, 0x00, 0x5E, 0x10, 0x00, 0x01},
     {"Serial 5000 from the pool 'p' at 0x7F0-0x7F3",
      "Serial 02005E100001 from the pool 'macs' at 0x7E0-0x7E5"},
     "p", "5000", "0x7F0:p=5000;0x7E0:macs=02005E100001"},
    {"CounterAndHexCounter",
     With(kSerialField, {"--serial", "7E0,12,hex", "--serial-pool", "macs", "--serial-start",
                         "0x02005E100001"}),
     "", false, Ascii("5000"), 0x7E0, Ascii("02005E100001"),
     {"Serial 5000 from the pool 'p' at 0x7F0-0x7F3",
      "Serial 2200601362433 from the pool 'macs' at 0x7E0-0x7EB"},
     "p", "5000", "0x7F0:p=5000;0x7E0:macs=2200601362433"},
    {"CounterAndCommand",
     With(kSerialField, {"--serial", "0E0,3,bytes", "--serial-cmd", "echo 00:1A:2B"}), "", false,
     Ascii("5000"), 0x0E0, {0x00, 0x1A, 0x2B},
     {"Serial 5000 from the pool 'p' at 0x7F0-0x7F3", "Serial 001A2B from --serial-cmd at 0x0E0-0x0E2"},
     "p", "5000", "0x7F0:p=5000;0x0E0:=001A2B"},
    // --serial-keep belongs to its own field: the part keeps its serial number, and its other
    // field is drawn still.
    {"KeptAndCounter",
     With(kSerialField, {"--serial-keep", "--serial", "7E0,4,be", "--serial-pool", "macs",
                         "--serial-start", "0x0A0B0C0D"}),
     "", true, Ascii("4321"), 0x7E0, {0x0A, 0x0B, 0x0C, 0x0D},
     {"Serial 34333231 kept: the part holds it at 0x7F0-0x7F3",
      "Serial 168496141 from the pool 'macs' at 0x7E0-0x7E3"},
     "", "34333231", "0x7F0:=34333231;0x7E0:macs=168496141"},
};

class SerialFields : public testing::TestWithParam<TwoFieldCase> {};

TEST_P(SerialFields, EachFieldGetsTheValueOfItsOwnSource) {
  const TwoFieldCase& c = GetParam();
  StationFolder folder;
  Eeprom seed = kSeed;
  if (c.seeded) std::copy_n("4321", 4, seed.begin() + 0x7F0);
  WriteText(folder / "seed.txt", ImageText(seed, 0, 2047));
  if (!c.list.empty()) WriteText(folder / "macs.txt", c.list);
  const CliResult result = folder.RunOnPart(c.arguments);
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::string> serialLines;
  for (const std::string& line : SplitLines(result.out)) {
    if (line.starts_with("Serial ")) serialLines.push_back(line);
  }
  EXPECT_EQ(serialLines, c.lines);
  Eeprom expected = cli_test::Overlay(seed, kImage, 0x100, 0x13F);
  std::copy(c.serialBytes.begin(), c.serialBytes.end(), expected.begin() + 0x7F0);
  std::copy(c.macBytes.begin(), c.macBytes.end(), expected.begin() + c.macAddress);
  EXPECT_EQ(folder.Dump(), ImageText(expected, 0, 2047));
  const std::vector<std::string> records = folder.Records();
  ASSERT_EQ(records.size(), 1u);
  const std::vector<std::string> fields = Fields(records[0]);
  ASSERT_EQ(fields.size(), std::size_t{kFields} + 1) << records[0];
  EXPECT_EQ(fields[kPool], c.pool);
  EXPECT_EQ(fields[kValue], c.value);
  EXPECT_EQ(fields[kFields], c.fields);
}

INSTANTIATE_TEST_SUITE_P(Sources, SerialFields, testing::ValuesIn(kTwoFields),
                         [](const auto& info) { return std::string(info.param.name); });

// The end event holds every field; the records file's line every value.
TEST(SerialFieldsJson, TheEndEventAndTheRecordsFileHoldEveryField) {
  StationFolder folder;
  const CliResult result = folder.RunOnPart(With(
      kSerialField, {"--serial", "7E0,12,hex", "--serial-pool", "macs", "--serial-start",
                     "0x02005E100001", "--json", "--records", "parts.jsonl"}));
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> events = SplitLines(result.out);
  ASSERT_FALSE(events.empty());
  EXPECT_NE(events.back().find(
                "\"serial\":\"5000\",\"fields\":[{\"address\":2032,\"length\":4,\"format\":"
                "\"dec\",\"pool\":\"p\",\"value\":\"5000\"},{\"address\":2016,\"length\":12,"
                "\"format\":\"hex\",\"pool\":\"macs\",\"value\":\"2200601362433\"}]"),
            std::string::npos)
      << events.back();
  EXPECT_NE(ReadText(folder / "parts.jsonl")
                .find("\"pool\":\"p\",\"value\":\"5000\",\"result\":\"pass\""),
            std::string::npos);
  EXPECT_NE(ReadText(folder / "parts.jsonl")
                .find("\"fields\":\"0x7F0:p=5000;0x7E0:macs=2200601362433\""),
            std::string::npos);
}

// The image fills 0x000-0x3FF (64 requests); the MAC field at 0x7E0 is the 65th request
// written and the serial number's at 0x7F0 the 66th, each a request and its reply.
struct ReachCase {
  const char* name;
  std::vector<std::string> failure;
  int status;
  bool macRetired;     // its request went out: it may be on the part
  bool serialRetired;
  std::string reason;
};
void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

const std::string kUnplugged = "the programmer 1209:0001 was unplugged during the pass";
const std::string kMacOnThePart = "number 2571 retired: it may be on the failed part";
const std::string kSerialOnThePart = "number 5000 retired: it may be on the failed part";

const ReachCase kReaches[] = {
    {"NeitherReached", {"--sim-unplug-after", "20"}, 4, false, false, kUnplugged},
    {"OnlyTheFirstWritten", {"--sim-unplug-after", "130"}, 4, true, false,
     kUnplugged + "; " + kMacOnThePart},
    {"BothWritten", {"--sim-unplug-after", "132"}, 4, true, true,
     kUnplugged + "; " + kSerialOnThePart + "; " + kMacOnThePart},
    {"BothRefusedByThePart", {"--sim-write-protect"}, 1, true, true,
     "Program EEPROM Failed!; " + kSerialOnThePart + "; " + kMacOnThePart},
};

class SerialFieldsReach : public testing::TestWithParam<ReachCase> {};

TEST_P(SerialFieldsReach, AFailedPartRetiresEachFieldItsWriteReached) {
  const ReachCase& c = GetParam();
  StationFolder folder(0x000, 0x3FF);
  const std::vector<std::string> part =
      With(kSerialField, {"--serial", "7E0,12,hex", "--serial-pool", "m", "--serial-start", "2571"});
  const CliResult failed = folder.RunOnPart(With(part, c.failure));
  ASSERT_EQ(failed.status, c.status) << failed.err;
  const std::vector<std::string> records = folder.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Fields(records[0])[kReason], c.reason);
  const auto pool = [](const std::string& name, const std::string& parameters, int number,
                       bool retired) {
    return name + ": " + parameters + "; next " + std::to_string(number + (retired ? 1 : 0)) +
           (retired ? "; used 0, free again 0, retired 1" : "; used 0, free again 1, retired 0") +
           ", pending 0";
  };
  EXPECT_EQ(folder.Serials(),
            (std::vector<std::string>{pool("m", "from 2571 step 1, no end", 2571, c.macRetired),
                                      pool("p", "from 5000 step 1, no end", 5000, c.serialRetired)}));
}

INSTANTIATE_TEST_SUITE_P(Failures, SerialFieldsReach, testing::ValuesIn(kReaches),
                         [](const auto& info) { return std::string(info.param.name); });

// The second field's value refused: the first field's number, drawn already, goes back to its
// pool (never burned: it reached no part), and nothing is written to the part.
TEST(SerialFieldsRefusal, TheFirstFieldsNumberGoesBackAndThePartIsUntouched) {
  const struct {
    const char* name;
    std::vector<std::string> second;
    std::string error;
  } cases[] = {
      {"ValueDoesNotFit",
       {"--serial", "7E0,2,hex", "--serial-pool", "m", "--serial-start", "0x0A0B"},
       "dorvane-cli: --serial: the value 2571 does not fit in 2 bytes (the next number of the "
       "pool 'm'); nothing was written"},
      {"CommandFails",
       {"--serial", "7E0,4,bytes", "--serial-cmd", "exit 3"},
       "dorvane-cli: the --serial-cmd command exited with status 3; nothing was written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StationFolder folder;
    const CliResult result =
        folder.RunOnPart(With(With(kSerialField, c.second), {"--serial-on-fail", "burn"}));
    EXPECT_EQ(result.status, 6) << result.err;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_EQ(folder.Dump(), ImageText(kSeed, 0, 2047));
    const std::vector<std::string> serials = folder.Serials();
    ASSERT_FALSE(serials.empty());
    EXPECT_EQ(serials.back(),
              "p: from 5000 step 1, no end; next 5000; used 0, free again 1, retired 0, pending 0");
    const std::vector<std::string> records = folder.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Fields(records[0])[kResult], "error");
    EXPECT_EQ(Fields(records[0])[kValue], "");
    EXPECT_EQ(Fields(records[0])[kFields], "");
  }
}

}  // namespace
}  // namespace station_test
