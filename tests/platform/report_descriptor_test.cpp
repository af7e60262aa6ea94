/*
 * Checks ComputeReportLengths and DescriptorNumbersReports against two sources: descriptors
 * recorded from real devices, and a table of hand-written descriptors. The recorded ones are text
 * files in the hid-descriptors folder under DORVANE_TESTDATA. ReadRecordedDescriptor parses one
 * file into a RecordedDescriptor, and RecordedDescriptors gathers every file in that folder. The
 * recorded set is used twice: the lengths must match what was recorded, and every strict prefix of
 * each descriptor must be refused. Each hand-written case carries either the expected usage and
 * lengths or an empty expectation, which means the descriptor must be refused.
 */
#include "platform/hid/report_descriptor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace platform::hid {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A real device's descriptor with the lengths Windows computed for it.
struct RecordedDescriptor {
  std::string name;
  Bytes bytes;
  // -1 means the length was never read; ReadRecordedDescriptor drops any record whose lengths are
  // still negative.
  int input = -1;
  int output = -1;
};

// Reads one key per line. The two length keys take a decimal integer and "descriptor" takes hex
// bytes; lines with other keys are ignored. A repeated length key overwrites the earlier value,
// while a repeated descriptor line appends its bytes. A file that cannot be opened makes the first
// getline fail, so the result is nullopt.
std::optional<RecordedDescriptor> ReadRecordedDescriptor(const std::filesystem::path& file) {
  std::ifstream in(file);
  RecordedDescriptor recorded{file.filename().string(), {}, -1, -1};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "input_report_byte_length") {
      fields >> recorded.input;
    } else if (key == "output_report_byte_length") {
      fields >> recorded.output;
    } else if (key == "descriptor") {
      unsigned byte = 0;
      // std::hex stays set on the stream, so every token after the key is read as hex. Reading
      // stops at the first token that is not hex. A value above 0xFF keeps only its low byte
      // through the cast.
      while (fields >> std::hex >> byte) {
        recorded.bytes.push_back(static_cast<std::uint8_t>(byte));
      }
    }
  }
  // Any missing piece refuses the record rather than testing with a default length.
  if (recorded.input < 0 || recorded.output < 0 || recorded.bytes.empty()) {
    return std::nullopt;
  }
  return recorded;
}

// A missing variable or a malformed file records a non-fatal failure and the scan goes on, so the
// callers still test whatever was read. directory_iterator throws if the folder is absent, and it
// lists entries in no set order.
std::vector<RecordedDescriptor> RecordedDescriptors() {
  const char* dataDir = std::getenv("DORVANE_TESTDATA");
  std::vector<RecordedDescriptor> all;
  if (dataDir == nullptr) {
    ADD_FAILURE() << "DORVANE_TESTDATA is not set";
    return all;
  }
  const std::filesystem::path dir = std::filesystem::path(dataDir) / "hid-descriptors";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Only .txt files are records; other files in the folder are passed over.
    if (entry.path().extension() != ".txt") {
      continue;
    }
    const auto recorded = ReadRecordedDescriptor(entry.path());
    if (!recorded) {
      ADD_FAILURE() << entry.path() << " is not in the recorded-descriptor format";
      continue;
    }
    all.push_back(*recorded);
  }
  return all;
}

TEST(ReportDescriptorTest, GivesTheLengthsWindowsComputedForRealDevices) {
  const auto recorded = RecordedDescriptors();
  // Guards against a run that checks nothing because the folder held no records.
  ASSERT_FALSE(recorded.empty()) << "no recorded descriptors found";
  for (const auto& device : recorded) {
    const auto lengths = ComputeReportLengths(device.bytes.data(), device.bytes.size());
    // The ASSERT ends the whole test at the first device whose descriptor is refused, since its
    // lengths cannot be compared.
    ASSERT_TRUE(lengths.has_value()) << device.name << " was refused";
    EXPECT_EQ(lengths->input, device.input) << device.name << ": input report length";
    EXPECT_EQ(lengths->output, device.output) << device.name << ": output report length";
  }
}

TEST(ReportDescriptorTest, RefusesEveryTruncationOfARealDescriptor) {
  for (const auto& device : RecordedDescriptors()) {
    // Sizes run from 0, the empty descriptor, up to one byte short of the whole, so every cut
    // point is covered.
    for (std::size_t size = 0; size < device.bytes.size(); ++size) {
      // A copy of exactly `size` bytes, so that reading past it is caught by the sanitizer.
      const Bytes prefix(device.bytes.begin(), device.bytes.begin() + size);
      EXPECT_FALSE(ComputeReportLengths(prefix.data(), prefix.size()).has_value())
          << device.name << " cut to " << size << " bytes";
    }
  }
}

// The usage pair and the three report lengths ComputeReportLengths must return for an accepted
// descriptor.
struct Expected {
  std::uint16_t usagePage;
  std::uint16_t usage;
  std::uint16_t input;
  std::uint16_t output;
  std::uint16_t feature;
};

struct DescriptorCase {
  const char* name;
  Bytes bytes;
  std::optional<Expected> expected;  // empty: the descriptor must be refused
};

// Each expected length is one more than the data bytes named in the comments: 64 gives 65, and the
// largest numbered input of 32 gives 33, output 16 gives 17 and feature 3 gives 4. Report 1
// written twice counts 4 + 4 = 8, giving 9, so pieces of the same report add up across the
// descriptor. The Push/Pop case gives 4 + 16 = 20, so 21. The two limit cases differ by one in a
// count: the first reaches 0xFFFF, and the second would need more than 16 bits and is refused.
const DescriptorCase kDescriptorCases[] = {
    {"vendor-defined 64-byte reports without report IDs",
     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
      0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0},
     Expected{0xFF00, 0x01, 65, 65, 0}},
    {"numbered reports: the largest of each kind wins",
     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08,
      0x85, 0x01, 0x95, 0x08, 0x09, 0x01, 0x81, 0x02,  // input 1: 8 bytes
      0x85, 0x02, 0x95, 0x20, 0x09, 0x01, 0x81, 0x02,  // input 2: 32 bytes
      0x85, 0x03, 0x95, 0x10, 0x09, 0x01, 0x91, 0x02,  // output 3: 16 bytes
      0x85, 0x04, 0x95, 0x03, 0x09, 0x01, 0xB1, 0x02,  // feature 4: 3 bytes
      0xC0},
     Expected{0xFF00, 0x01, 33, 17, 4}},
    {"a report continued after another report",
     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08,
      0x85, 0x01, 0x95, 0x04, 0x81, 0x02,  // report 1: 4 bytes
      0x85, 0x02, 0x95, 0x06, 0x81, 0x02,  // report 2: 6 bytes
      0x85, 0x01, 0x95, 0x04, 0x81, 0x02,  // report 1 again: 8 bytes in all
      0xC0},
     Expected{0xFF00, 0x01, 9, 0, 0}},
    {"bits of a report add up before rounding to bytes",
     {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x75, 0x05,
      0x95, 0x01, 0x81, 0x03, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02, 0xC0},
     Expected{0x0001, 0x02, 3, 0, 0}},
    {"Pop restores what Push saved",
     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x10,
      0xA4, 0x75, 0x10, 0x95, 0x02, 0x81, 0x02,  // 4 bytes with the changed globals
      0xB4, 0x81, 0x02,                          // 16 bytes with the restored ones
      0xC0},
     Expected{0xFF00, 0x01, 21, 0, 0}},
    {"a long item is skipped whole",
     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
      0xFE, 0x04, 0x10, 0x75, 0x10, 0x95, 0x04,  // its data would change the report if parsed
      0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0xC0},
     Expected{0xFF00, 0x01, 65, 0, 0}},
    {"a four-byte usage names its own page",
     {0x0B, 0x01, 0x00, 0x00, 0xFF, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xC0},
     Expected{0xFF00, 0x01, 3, 0, 0}},
    {"the largest report a 16-bit length can hold",
     {0xA1, 0x01, 0x75, 0x08, 0x96, 0xFE, 0xFF, 0x81, 0x02, 0xC0},
     Expected{0, 0, 0xFFFF, 0, 0}},
    {"empty descriptor", {}, std::nullopt},
    {"item data past the end", {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x26, 0xFF},
     std::nullopt},
    {"long item data past the end", {0xA1, 0x01, 0xFE, 0x05, 0x10, 0x01, 0x02}, std::nullopt},
    {"Pop without Push", {0xA1, 0x01, 0xB4, 0xC0}, std::nullopt},
    {"End Collection without Collection", {0x75, 0x08, 0xC0}, std::nullopt},
    {"unclosed collection",
     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02},
     std::nullopt},
    {"no collection at all", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, std::nullopt},
    {"report ID 0", {0xA1, 0x01, 0x85, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0},
     std::nullopt},
    {"report size times count beyond 64 bits",
     {0xA1, 0x01, 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02, 0xC0},
     std::nullopt},
    {"report too long for a 16-bit length",
     {0xA1, 0x01, 0x75, 0x08, 0x96, 0xFF, 0xFF, 0x81, 0x02, 0xC0}, std::nullopt},
    {"reserved global tag", {0xA1, 0x01, 0xC5, 0x00, 0xC0}, std::nullopt},
};

// SCOPED_TRACE names the case in every failure reported inside this loop iteration.
TEST(ReportDescriptorTest, ComputesOrRefusesHandWrittenDescriptors) {
  for (const auto& testCase : kDescriptorCases) {
    SCOPED_TRACE(testCase.name);
    const auto lengths = ComputeReportLengths(testCase.bytes.data(), testCase.bytes.size());
    // Stops at the first wrong accept or refusal, before `expected` could be dereferenced while
    // empty.
    ASSERT_EQ(lengths.has_value(), testCase.expected.has_value());
    if (!lengths) {
      continue;
    }
    EXPECT_EQ(lengths->usagePage, testCase.expected->usagePage);
    EXPECT_EQ(lengths->usage, testCase.expected->usage);
    EXPECT_EQ(lengths->input, testCase.expected->input);
    EXPECT_EQ(lengths->output, testCase.expected->output);
    EXPECT_EQ(lengths->feature, testCase.expected->feature);
  }
}

// Answers from the items read up to the first Report ID item. That is why a later truncated item
// still gives true, while bytes inside a long item's data are skipped and never taken for an item.
TEST(ReportDescriptorTest, TellsWhetherTheDeviceNumbersItsReports) {
  const struct {
    const char* name;
    Bytes bytes;
    bool numbered;
  } cases[] = {
      {"no Report ID item", {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x40,
                             0x81, 0x02, 0xC0},
       false},
      {"a Report ID item", {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x02, 0x75, 0x08, 0x95,
                            0x04, 0x81, 0x02, 0xC0},
       true},
      // 0x85 inside a long item's data is no Report ID item.
      {"Report ID byte inside a long item", {0xA1, 0x01, 0xFE, 0x02, 0x10, 0x85, 0x01, 0xC0},
       false},
      {"Report ID item before a truncated item", {0xA1, 0x01, 0x85, 0x01, 0x26, 0xFF}, true},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(DescriptorNumbersReports(testCase.bytes.data(), testCase.bytes.size()),
              testCase.numbered)
        << testCase.name;
  }
}

}  // namespace
}  // namespace platform::hid
