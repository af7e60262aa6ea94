// Intel HEX and binary files that are refused: where (the line the operator is told about) and
// why, before anything of them is used.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/image_format.h"

namespace {

// One refused file: its format, its bytes, the start address (used only by binary files), the line
// expected in the error and a word the reason must contain.
struct BadFileCase {
  const char* name;
  ImageFormat format;
  std::string content;
  std::uint16_t binaryStart;
  int line;               // 0 for a binary file
  const char* reasonHas;  // a word of the reason
};
// gtest prints the case by its name rather than dumping the struct's bytes.
void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

const std::string kEnd = ":00000001FF\n";
const std::string kGood = ":0100000011EE\n";  // 0x11 at 0x000

const BadFileCase kBadFiles[] = {
    {"BadChecksum", ImageFormat::IntelHex, kGood + ":0100010022DD\n" + kEnd, 0, 2, "checksum"},
    {"NoColon", ImageFormat::IntelHex, kGood + "0100010022DC\n" + kEnd, 0, 2, "':'"},
    {"OddNumberOfDigits", ImageFormat::IntelHex, ":0100000011EE0\n" + kEnd, 0, 1, "malformed"},
    {"TooShortForARecord", ImageFormat::IntelHex, ":00000001\n", 0, 1, "malformed"},
    {"CountAboveTheBytes", ImageFormat::IntelHex, ":0200000011ED\n" + kEnd, 0, 1, "length"},
    {"NotAHexDigit", ImageFormat::IntelHex, kGood + kGood + ":01000G0011EE\n" + kEnd, 0, 3,
     "hexadecimal"},
    {"SpaceInsideTheRecord", ImageFormat::IntelHex, ":01000000\t1EE\n" + kEnd, 0, 1,
     "hexadecimal"},
    {"StartsPastTheEnd", ImageFormat::IntelHex, ":01080000AA4D\n" + kEnd, 0, 1, "outside"},
    {"RunsPastTheEnd", ImageFormat::IntelHex, ":0207FF00AABB93\n" + kEnd, 0, 1, "outside"},
    {"LinearAddressNotZero", ImageFormat::IntelHex, ":020000040001F9\n" + kGood + kEnd, 0, 1,
     "outside"},
    {"SegmentAddressNotZero", ImageFormat::IntelHex, ":020000021000EC\n" + kEnd, 0, 1,
     "outside"},
    {"StartAddressRecord", ImageFormat::IntelHex, kGood + ":0400000500000000F7\n" + kEnd, 0, 2,
     "start linear address record (type 05)"},
    {"StartSegmentRecord", ImageFormat::IntelHex, ":0400000300000000F9\n" + kEnd, 0, 1,
     "start segment address record (type 03)"},
    {"UnknownRecordType", ImageFormat::IntelHex, ":00000007F9\n" + kEnd, 0, 1,
     "record of unknown type 07"},
    // A segment base is the value times 16: 0080 is 0x800, past the part.
    {"SegmentBasePastThePart", ImageFormat::IntelHex, ":0200000200807C\n" + kEnd, 0, 1,
     "extended segment address record (type 02)'s address 0x800 lies outside"},
    {"SegmentDataPastThePart", ImageFormat::IntelHex,
     ":0200000200708C\n:020100001122CA\n" + kEnd, 0, 2, "outside"},
    {"EndRecordWithData", ImageFormat::IntelHex, ":01000001FFFF\n", 0, 1, "end-of-file"},
    // Refused as a whole: what is missing is no line of the file.
    {"NoEndRecord", ImageFormat::IntelHex, kGood + "\n" + kGood, 0, 0,
     "no end-of-file record (type 01, :00000001FF) after its last line, 3"},
    {"LineLongerThanAnyRecord", ImageFormat::IntelHex, ":" + std::string(600, '0') + "\n" + kEnd,
     0, 1, "too long"},
    {"BinaryOneByteTooMany", ImageFormat::Binary, std::string(2049, 'x'), 0, 0,
     "more than the 2048 bytes from 0x000"},
    {"BinaryPastTheEndFromItsStart", ImageFormat::Binary, std::string(0x101, '\0'), 0x700, 0,
     "more than the 256 bytes from 0x700"},
    {"BinaryStartOutside", ImageFormat::Binary, "x", 0x800, 0, "start address"},
};

class BadFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadFile, IsRefusedWithItsLineAndReason) {
  const BadFileCase& c = GetParam();
  // The temporary stream is removed when closed. The rewind makes ReadImage read from the first
  // byte just written.
  FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  std::fwrite(c.content.data(), 1, c.content.size(), stream);
  std::rewind(stream);
  // ReadImage fills the buffer and sets first and last to the range it loaded, as the
  // accepted-file test below shows.
  std::vector<std::uint8_t> image(IMAGE_BUFFER_SIZE, 0);
  std::uint16_t first = 0x7FFF;
  std::uint16_t last = 0;
  ImageFileError error;
  // A refusal returns false and fills error with the line and the reason.
  const bool accepted = ReadImage(stream, c.format, c.binaryStart, image.data(), first, last,
                                  &error);
  std::fclose(stream);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(error.line, c.line);
  // Matching a substring keeps the test to the reason's key words, not its full wording.
  EXPECT_NE(error.reason.find(c.reasonHas), std::string::npos) << error.reason;
}

// Each instance is named after its case, so the names must stay letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Refused, BadFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// The largest binary files that fit are taken whole.
TEST(BinaryFile, ThatFillsTheRestOfThePartIsTaken) {
  // The buffer holds 2048 bytes, as the refusal texts show. Start 0x000 gives the whole part,
  // 0x700 gives 0x100 bytes and 0x7FF a single byte.
  for (const std::uint16_t start : {0x000, 0x700, 0x7FF}) {
    FILE* stream = std::tmpfile();
    const std::string bytes(IMAGE_BUFFER_SIZE - start, '\x5A');
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::rewind(stream);
    std::vector<std::uint8_t> image(IMAGE_BUFFER_SIZE, 0);
    std::uint16_t first = 0x7FFF;
    std::uint16_t last = 0;
    // The error argument is left out here; the file is expected to be accepted.
    EXPECT_TRUE(ReadImage(stream, ImageFormat::Binary, start, image.data(), first, last));
    std::fclose(stream);
    EXPECT_EQ(first, start);
    // Each file ends exactly at the part's last address, one byte short of the refused
    // BinaryOneByteTooMany and BinaryPastTheEndFromItsStart cases.
    EXPECT_EQ(last, IMAGE_LAST_ADDRESS);
    EXPECT_EQ(image[IMAGE_LAST_ADDRESS], 0x5A);
  }
}

}  // namespace
