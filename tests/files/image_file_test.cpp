/*
 * Tests the text image format, where each data line is a hexadecimal address and a byte value. A
 * table of cases is written to a temporary file and read into a buffer of IMAGE_BUFFER_SIZE bytes,
 * and the test checks the stored bytes and the address range the read reports, or the line and
 * reason of a refusal. The writer tests check that it emits one fixed-format line per address in
 * the range, and that its output reads back to the same bytes and range.
 */
#include "files/image_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/patterns.h"

namespace {

using Image = std::vector<std::uint8_t>;  // exactly the buffer's size, so overruns show

// Owns a temporary file and closes it on destruction; std::tmpfile can return null, so each test
// asserts the file exists before using it.
struct Stream {
  FILE* file = std::tmpfile();
  ~Stream() {
    if (file != nullptr) std::fclose(file);
  }
};

// Rewinds after writing so the reader under test starts at the first character.
void Put(FILE* file, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
}

// Rewinds first because a writer leaves the position at the end; fgets with 128 bytes would split
// a longer line, but each expected writer line is 12 characters.
std::vector<std::string> Lines(FILE* file) {
  std::rewind(file);
  std::vector<std::string> lines;
  char line[128];
  while (std::fgets(line, sizeof line, file) != nullptr) lines.emplace_back(line);
  return lines;
}

// Filler made only of 'j', so it holds no hexadecimal words and no white space.
std::string Junk(std::size_t length) { return std::string(length, 'j'); }

struct ReadCase {
  const char* name;
  std::string text;
  bool accepted;
  // Cases with no stored bytes expect 0x7FFF and 0, the values the test sets before reading, so a
  // file with no data lines leaves the range untouched.
  std::uint16_t first;  // accepted files: the range named and the bytes stored
  std::uint16_t last;
  std::map<std::uint16_t, std::uint8_t> bytes;
  int errorLine = 0;  // refused files: where and a word of why
  const char* reasonHas = "";
};

// Built once as a static so the long strings are not rebuilt per test, and returned by reference
// for ValuesIn.
const std::vector<ReadCase>& ReadCases() {
  static const std::vector<ReadCase> cases = {
      {"TwoLines", "0x0002 0x11\n0x0005 0x22\n", true, 2, 5, {{2, 0x11}, {5, 0x22}}},
      {"UpperCasePrefixes", "0X0A 0Xff\n", true, 0x0A, 0x0A, {{0x0A, 0xFF}}},
      {"FirstWordWithoutPrefix", "10 20\nx0x0001 0x01\n", true, 0x7FFF, 0, {}},
      {"BlankCommentAndIndentedLines",
       "\n   \n# 0x0001 0x01\n; 0x0002 0x02\n\t0x0003\t\t0x33  trailing words\n",
       true, 3, 3, {{3, 0x33}}},
      {"LaterLineWins", "0x0004 0x01\n0x0001 0x07\n0x0004 0x02\n", true, 1, 4,
       {{1, 0x07}, {4, 0x02}}},
      {"SignedValuesThatAreBytes", "0x0002 +5\n0x0003 -0\n0x0004 +0xFF # top\n", true, 2, 4,
       {{2, 0x05}, {3, 0x00}, {4, 0xFF}}},
      {"WindowsLineEndsAndNoFinalLineEnd", "0x07FF 0x3F\r\n0x0000 0x40", true, 0, 0x7FF,
       {{0x7FF, 0x3F}, {0, 0x40}}},
      // The second piece of the long line is only spaces and a comment.
      {"LongDataLineWithComment",
       "0x0003 0x44" + std::string(5000, ' ') + "# comment 0x0009 0x99\n0x0004 0x55\n", true, 3,
       4, {{3, 0x44}, {4, 0x55}}},
      // A line is one line whatever its length: what follows a long comment's first 4095
      // characters is still the comment.
      {"DataWordsInsideALongComment", Junk(4095) + "0x0007 0x55 " + Junk(893) + "\n", true,
       0x7FFF, 0, {}},
      {"LongCommentAfterTheValue64K",
       "0x0000 0x11\n0x0001 0x22 #" + Junk(65536) + " 0x0100 0xAA\n", true, 0, 1,
       {{0, 0x11}, {1, 0x22}}},
      // Leading white space does not count towards the 4095 characters.
      {"DataLineAfterALongIndent", std::string(4090, ' ') + "0x0012 0x34\n", true, 0x12, 0x12,
       {{0x12, 0x34}}},

      {"AddressOutsideBuffer", "0x0001 0x01\n0x0800 0x02\n", false, 0, 0, {}, 2, "0x0800"},
      // An address or value is taken whole, never cut to its low bits.
      {"AddressAbove16Bits", "0x10005 0x22\n", false, 0, 0, {}, 1, "0x10005"},
      {"AddressBeyond32Bits", "\n0xFFFFFFFF0012 0x55\n", false, 0, 0, {}, 2, "outside"},
      {"ValueAboveAByte", "0x0010 0x13F\n", false, 0, 0, {}, 1, "not a byte"},
      {"NegativeValue", "0x0001 -0x01\n", false, 0, 0, {}, 1, "not a byte"},
      {"ValueBeyond32Bits", "0x0001 0x1000000FF\n", false, 0, 0, {}, 1, "not a byte"},
      {"ValueFollowedByLetters", "0x0010 0x3Fzz\n", false, 0, 0, {}, 1, "followed"},
      {"ValueFollowedByComma", "0x0010 0x3F,\n", false, 0, 0, {}, 1, "followed"},
      {"CommaAfterAddress", "\n0x0010,0x3F\n", false, 0, 0, {}, 2, "no value"},
      {"ValueNotHexadecimal", "0x0010 zz\n", false, 0, 0, {}, 1, "value"},
      {"PrefixWithoutDigits", "0x0010 0x\n", false, 0, 0, {}, 1, "value"},
      {"AddressWithoutDigits", "0xg 0x10\n", false, 0, 0, {}, 1, "address"},
      {"AddressAlone", "0x0001 0x01\n\n\n0x0010\n", false, 0, 0, {}, 4, "no value"},
      {"BadAddressInsideALongComment", "0x0001 0x01\n" + Junk(4095) + "0x0900 0x01\n", true, 1,
       1, {{1, 0x01}}},
      // A value that runs past the line's first 4095 characters is no value that can be trusted.
      {"LongValue", "0x0010 0x" + std::string(5000, '0') + "3F\n", false, 0, 0, {}, 1, "4095"},
      {"LongValue64K", "\n0x0010 0x" + std::string(65536, '0') + "3F\n", false, 0, 0, {}, 2,
       "4095"},
      {"LongAddress", "0x" + std::string(4094, '0') + "10 0x3F\n", false, 0, 0, {}, 1, "4095"},
      {"ValueAfterLongSpacing", "0x0010" + std::string(5000, ' ') + "0x3F\n", false, 0, 0, {},
       1, "4095"},
  };
  return cases;
}

// GoogleTest prints a parameter with this, so a failure shows the case name instead of a text of
// up to 65K characters.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadImageFileTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadImageFileTest, StoresDataLinesOrRefusesTheFile) {
  const ReadCase& c = GetParam();
  Stream stream;
  ASSERT_NE(stream.file, nullptr);
  Put(stream.file, c.text);

  // Zero-filled, so any byte a case does not list must stay 0.
  Image image(IMAGE_BUFFER_SIZE, 0);
  // An empty range that any stored address widens, e.g. TwoLines turns it into 2 and 5.
  std::uint16_t first = 0x7FFF;
  std::uint16_t last = 0;
  ImageFileError error;
  const bool accepted = ReadImageFile(stream.file, image.data(), first, last, &error);

  // A fatal assertion, so a mismatch prints the reader's reason and skips checks that would only
  // repeat it.
  ASSERT_EQ(accepted, c.accepted) << "line " << error.line << ": " << error.reason;
  if (accepted) {
    Image expected(IMAGE_BUFFER_SIZE, 0);
    // The map holds one value per address; LaterLineWins lists 0x0004 once with 0x02, the value on
    // the later line.
    for (const auto& [address, value] : c.bytes) expected[address] = value;
    EXPECT_EQ(image, expected);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  } else {
    EXPECT_EQ(error.line, c.errorLine);
    // Only a word of the reason must appear, e.g. "4095" for values and addresses that run past
    // that length.
    EXPECT_NE(error.reason.find(c.reasonHas), std::string::npos) << error.reason;
  }
}

// The generator names each instance after its case, e.g.
// Cases/ReadImageFileTest.StoresDataLinesOrRefusesTheFile/LaterLineWins.
INSTANTIATE_TEST_SUITE_P(Cases, ReadImageFileTest, testing::ValuesIn(ReadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

Image Pattern() {
  const test_support::Eeprom pattern = test_support::Pattern();
  return Image(pattern.begin(), pattern.end());
}

TEST(WriteImageFileTest, WritesOneLinePerAddressInTheBuffer) {
  struct Range {
    std::uint16_t first, last;
    unsigned lines;
  };
  // {5, 4, 0}: first above last writes nothing; {0x7FE, 0xFFFF, 2}: the writer stops at 0x7FF, the
  // buffer's last address, so only 0x7FE and 0x7FF are written.
  const Range ranges[] = {{0x000, 0x3FF, 1024}, {0x123, 0x123, 1}, {5, 4, 0}, {0x7FE, 0xFFFF, 2}};
  const Image image = Pattern();
  for (const Range& range : ranges) {
    SCOPED_TRACE(testing::Message() << std::hex << range.first << ".." << range.last);
    Stream stream;
    ASSERT_NE(stream.file, nullptr);
    WriteImageFile(stream.file, image.data(), range.first, range.last);

    const std::vector<std::string> lines = Lines(stream.file);
    ASSERT_EQ(lines.size(), range.lines);
    for (unsigned i = 0; i < lines.size(); ++i) {
      // Lines must come in address order with none skipped, starting at first.
      const unsigned address = range.first + i;
      char expected[32];
      // Upper-case hex, four address digits and two value digits, e.g. "0x0123 0x5A\n".
      std::snprintf(expected, sizeof expected, "0x%04X 0x%02X\n", address, image[address]);
      ASSERT_EQ(lines[i], expected);
    }
  }
}

TEST(WriteImageFileTest, ReadingBackGivesTheSameBytesAndRange) {
  const Image source = Pattern();
  Stream stream;
  ASSERT_NE(stream.file, nullptr);
  WriteImageFile(stream.file, source.data(), 0x010, 0x7FF);
  // WriteImageFile leaves the position at the end, so the read must start over.
  std::rewind(stream.file);

  Image image(IMAGE_BUFFER_SIZE, 0);
  std::uint16_t first = 0x7FFF;
  std::uint16_t last = 0;
  // The error argument is left out here, so a refusal only fails the assertion.
  ASSERT_TRUE(ReadImageFile(stream.file, image.data(), first, last));
  EXPECT_EQ(first, 0x010);
  EXPECT_EQ(last, 0x7FF);
  Image expected = source;
  // Addresses below 0x010 were never written, so they keep the buffer's zeros.
  std::fill(expected.begin(), expected.begin() + 0x010, 0);
  EXPECT_EQ(image, expected);
}

}  // namespace
