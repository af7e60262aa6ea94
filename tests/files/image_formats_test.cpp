// Binary and Intel HEX image files: what a read writes, that it reads back as written, which
// name means which format, and what is accepted beyond our own writer's output.
#include "files/image_format.h"
#include "files/intel_hex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/patterns.h"

namespace {

using test_support::Pattern;

struct Stream {
  FILE* file = std::tmpfile();
  ~Stream() {
    if (file != nullptr) std::fclose(file);
  }
  std::string Text() const {
    std::rewind(file);
    std::string text;
    for (int c; (c = std::getc(file)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  }
  void Put(const std::string& text) const {
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
  }
};

struct Range {
  int first;
  int last;
};

class RoundTrip : public ::testing::TestWithParam<std::tuple<ImageFormat, Range>> {};

// What one format writes for a range reads back as the same bytes and the same range, and
// nothing outside it is touched.
TEST_P(RoundTrip, ReadsBackWhatWasWritten) {
  const auto [format, range] = GetParam();
  const auto source = Pattern(7);
  Stream stream;
  WriteImage(stream.file, format, source.data(), static_cast<std::uint16_t>(range.first),
             static_cast<std::uint16_t>(range.last));
  std::rewind(stream.file);

  std::vector<std::uint8_t> image(IMAGE_BUFFER_SIZE, 0);
  std::uint16_t first = 0x7FFF;
  std::uint16_t last = 0;
  ImageFileError error;
  ASSERT_TRUE(ReadImage(stream.file, format, static_cast<std::uint16_t>(range.first),
                        image.data(), first, last, &error))
      << error.line << ": " << error.reason;
  EXPECT_EQ(first, range.first);
  EXPECT_EQ(last, range.last);
  for (int address = 0; address < IMAGE_BUFFER_SIZE; ++address) {
    const bool inside = address >= range.first && address <= range.last;
    ASSERT_EQ(image[address], inside ? source[address] : 0) << address;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RoundTrip,
    ::testing::Combine(::testing::Values(ImageFormat::Text, ImageFormat::Binary,
                                         ImageFormat::IntelHex),
                       ::testing::Values(Range{0x000, 0x3FF}, Range{0x000, 0x7FF},
                                         Range{0x005, 0x024}, Range{0x7FF, 0x7FF},
                                         Range{0x3F0, 0x40E})));

TEST(IntelHexWriter, WritesSixteenByteRecordsFromTheFirstAddressAndTheEndRecord) {
  std::vector<std::uint8_t> image(IMAGE_BUFFER_SIZE, 0xFF);
  for (int i = 0; i < 18; ++i) image[0x105 + i] = static_cast<std::uint8_t>(i);
  Stream stream;
  WriteIntelHex(stream.file, image.data(), 0x105, 0x116);
  // Checksums worked out by hand: the two's complement of the sum of the record's bytes.
  EXPECT_EQ(stream.Text(),
            ":10010500000102030405060708090A0B0C0D0E0F72\n"
            ":020115001011C7\n"
            ":00000001FF\n");
}

TEST(BinaryWriter, WritesExactlyTheRange) {
  const auto source = Pattern();
  Stream stream;
  WriteImage(stream.file, ImageFormat::Binary, source.data(), 0x10, 0x13);
  EXPECT_EQ(stream.Text(), std::string(reinterpret_cast<const char*>(source.data() + 0x10), 4));
}

TEST(ImageFormatOfName, TakesTheExtensionWhateverItsCase) {
  const std::map<std::string, ImageFormat> names = {
      {"image.bin", ImageFormat::Binary},      {"IMAGE.BIN", ImageFormat::Binary},
      {"dir.bin/image.txt", ImageFormat::Text}, {"image.hex", ImageFormat::IntelHex},
      {"image.iHex", ImageFormat::IntelHex},   {"image.txt", ImageFormat::Text},
      {"image", ImageFormat::Text},            {"image.bin.txt", ImageFormat::Text},
      {"hex", ImageFormat::Text},              {"eeprom.eep", ImageFormat::IntelHex},
      {"EEPROM.EEP", ImageFormat::IntelHex},
  };
  for (const auto& [name, format] : names) EXPECT_EQ(ImageFormatOfName(name), format) << name;
}

// Files from other tools: lower-case digits, CR LF, blank lines, address records of 0, records
// out of order and overlapping (the later wins), text after the end record.
TEST(IntelHexReader, AcceptsWhatOtherToolsWrite) {
  Stream stream;
  stream.Put(
      ":020000040000FA\r\n"
      "\r\n"
      ":020100001122ca\r\n"
      ":020000020000FC\r\n"
      ":03000000AABBCCCC\r\n"
      ":0101010033CA\r\n"
      ":00000001FF\r\n"
      "anything after the end\r\n");
  std::vector<std::uint8_t> image(IMAGE_BUFFER_SIZE, 0);
  std::uint16_t first = 0x7FFF;
  std::uint16_t last = 0;
  ImageFileError error;
  ASSERT_TRUE(ReadImage(stream.file, ImageFormat::IntelHex, 0, image.data(), first, last, &error))
      << error.line << ": " << error.reason;
  EXPECT_EQ(first, 0x000);
  EXPECT_EQ(last, 0x101);
  const std::map<int, std::uint8_t> bytes = {
      {0x000, 0xAA}, {0x001, 0xBB}, {0x002, 0xCC}, {0x100, 0x11}, {0x101, 0x33}};
  for (int address = 0; address < IMAGE_BUFFER_SIZE; ++address) {
    const auto it = bytes.find(address);
    ASSERT_EQ(image[address], it == bytes.end() ? 0 : it->second) << address;
  }
}

// Which addresses a file names: an Intel HEX file the bytes its records hold, a binary file
// its bytes, a text file its whole range (the addresses between its lines count as 0x00).
struct NamedCase {
  const char* name;
  ImageFormat format;
  std::string content;
  std::vector<Range> named;  // runs of named addresses, in order
};
void PrintTo(const NamedCase& c, std::ostream* os) { *os << c.name; }

const NamedCase kNamedCases[] = {
    {"IntelHexWithAGap", ImageFormat::IntelHex,
     ":080000000102030405060708D4\n:04070000AABBCCDDE7\n:00000001FF\n",
     {{0x000, 0x007}, {0x700, 0x703}}},
    // 0070 is a segment base of 0x700: the record at 0010 lands at 0x710.
    {"IntelHexSegmentRecord", ImageFormat::IntelHex,
     ":0100000011EE\n:0200000200708C\n:02001000223399\n:00000001FF\n",
     {{0x000, 0x000}, {0x710, 0x711}}},
    {"TextWithAGap", ImageFormat::Text, "0x0002 0x11\n0x0005 0x22\n", {{0x002, 0x005}}},
    {"BinaryFromItsStart", ImageFormat::Binary, "abc", {{0x000, 0x002}}},
    {"EmptyIntelHex", ImageFormat::IntelHex, "", {}},
    {"EndRecordOnly", ImageFormat::IntelHex, "\n:00000001FF\n", {}},
};

class NamedBytes : public ::testing::TestWithParam<NamedCase> {};

TEST_P(NamedBytes, AreTheOnesTheFormatSaysTheFileNames) {
  const NamedCase& c = GetParam();
  Stream stream;
  stream.Put(c.content);
  std::vector<std::uint8_t> image(IMAGE_BUFFER_SIZE, 0);
  std::vector<std::uint8_t> named(IMAGE_BUFFER_SIZE, 0);
  std::uint16_t first = 0x7FFF;
  std::uint16_t last = 0;
  ImageFileError error;
  ASSERT_TRUE(ReadImage(stream.file, c.format, 0, image.data(), first, last, &error,
                        named.data()))
      << error.line << ": " << error.reason;
  std::vector<std::uint8_t> expected(IMAGE_BUFFER_SIZE, 0);
  for (const Range& run : c.named) {
    for (int address = run.first; address <= run.last; ++address) expected[address] = 1;
  }
  EXPECT_EQ(named, expected);
  if (c.named.empty()) {
    EXPECT_GT(first, last) << "no data";
  } else {
    EXPECT_EQ(first, c.named.front().first);
    EXPECT_EQ(last, c.named.back().last);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, NamedBytes, ::testing::ValuesIn(kNamedCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

