/*
 * Checks the serial-field helpers: how LayOutSerial turns a value into a field's bytes, how
 * ParseSerialField reads "ADDR,LEN,FORMAT" text, how SerialText shows a value, and how
 * ParseHexBytes reads hex text. A SerialValue holds either a number or raw bytes, and Number and
 * Raw build each kind. LayOutSerial takes the value and a field (address, length, format). It
 * either returns exactly length bytes or returns nothing and fills its error string. One
 * parameterized test runs the whole table of layout cases against it.
 */
#include "station/serial_value.h"
#include "station/serial_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using station::SerialFormat;
using station::SerialValue;
using Bytes = std::vector<std::uint8_t>;

// Number leaves the bytes empty and Raw leaves the number unset, so which member is present
// decides how the value is laid out.
SerialValue Number(std::uint64_t n) { return SerialValue{n, {}}; }
SerialValue Raw(Bytes bytes) { return SerialValue{std::nullopt, std::move(bytes)}; }
Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct LayoutCase {
  const char* name;
  SerialValue value;
  int length;
  SerialFormat format;
  std::optional<Bytes> laid;  // nothing: refused as too long
};

class SerialLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(SerialLayout, PlacesExactlyTheFieldsBytes) {
  const LayoutCase& c = GetParam();
  std::string error;
  // The address is fixed at 0x100 in every case; only length and format vary.
  const auto laid = station::LayOutSerial(c.value, {0x100, c.length, c.format}, error);
  EXPECT_EQ(laid, c.laid);
  // The error is empty exactly when bytes were laid out, so every refusal carries a message and no
  // success leaves one behind.
  EXPECT_EQ(error.empty(), c.laid.has_value()) << error;
}

// Decimal pads with leading zeros, so 1003 in 6 gives "001003". Raw bytes can be laid out as a
// number: 0x01,0x00 reads as 256, and 0,0,0x7F fits one byte because only the value counts.
// UINT64_MAX in 9 big-endian bytes gets one leading zero.
INSTANTIATE_TEST_SUITE_P(
    Formats, SerialLayout,
    testing::Values(
        LayoutCase{"be", Number(0x1234), 4, SerialFormat::BigEndian, Bytes{0, 0, 0x12, 0x34}},
        LayoutCase{"le", Number(0x1234), 4, SerialFormat::LittleEndian, Bytes{0x34, 0x12, 0, 0}},
        LayoutCase{"beFull", Number(255), 1, SerialFormat::BigEndian, Bytes{0xFF}},
        LayoutCase{"beTooBig", Number(256), 1, SerialFormat::BigEndian, std::nullopt},
        LayoutCase{"beZero", Number(0), 2, SerialFormat::BigEndian, Bytes{0, 0}},
        LayoutCase{"beWide", Number(UINT64_MAX), 9, SerialFormat::BigEndian,
                   Bytes{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        LayoutCase{"dec", Number(1003), 6, SerialFormat::Decimal, Ascii("001003")},
        LayoutCase{"decExact", Number(99999), 5, SerialFormat::Decimal, Ascii("99999")},
        LayoutCase{"decTooBig", Number(100000), 5, SerialFormat::Decimal, std::nullopt},
        LayoutCase{"hexUpper", Number(0xBEEF), 6, SerialFormat::Hex, Ascii("00BEEF")},
        LayoutCase{"macAsHex", Raw({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}), 12, SerialFormat::Hex,
                   Ascii("001A2B3C4D5E")},
        LayoutCase{"bytesAsDecimal", Raw({0x01, 0x00}), 3, SerialFormat::Decimal, Ascii("256")},
        LayoutCase{"bytesAsGiven", Raw({0x00, 0x1A, 0x2B}), 3, SerialFormat::Bytes,
                   Bytes{0x00, 0x1A, 0x2B}},
        LayoutCase{"bytesPadded", Raw(Ascii("SN1")), 5, SerialFormat::Bytes,
                   Bytes{'S', 'N', '1', 0, 0}},
        LayoutCase{"bytesTooLong", Raw({1, 2, 3}), 2, SerialFormat::Bytes, std::nullopt},
        LayoutCase{"leadingZeroBytesFit", Raw({0, 0, 0x7F}), 1, SerialFormat::LittleEndian,
                   Bytes{0x7F}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(SerialField, ReadsAddressLengthAndFormat) {
  std::string error;
  const auto field = station::ParseSerialField("0x7F0,16,hex", error);
  ASSERT_TRUE(field) << error;
  EXPECT_EQ(field->address, 0x7F0);
  EXPECT_EQ(field->length, 16);
  EXPECT_EQ(field->format, SerialFormat::Hex);
}

// The last address is 0x7FF, so "7FE,4,le" is refused: it would end at 0x7FE+3 = 0x801. "800,1,be"
// starts past it, and lengths outside 1 to 32 are refused.
TEST(SerialField, RefusesWhatIsWrongNamingIt) {
  const struct {
    const char* text;
    const char* named;
  } cases[] = {{"100,4", "ADDR,LEN,FORMAT"},     {"800,1,be", "0x7FF"},
               {"100,0,be", "1 to 32"},          {"100,33,be", "1 to 32"},
               {"100,4,BE", "not 'BE'"},         {"7FE,4,le", "run past"},
               {"xyz,4,le", "not 'xyz'"}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(station::ParseSerialField(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.named), std::string::npos) << c.text << ": " << error;
  }
}

// Numbers print in decimal without padding; raw bytes print as uppercase hex, two digits per byte.
TEST(SerialText, IsDecimalForNumbersAndHexForBytes) {
  EXPECT_EQ(station::SerialText(Number(1003)), "1003");
  EXPECT_EQ(station::SerialText(Raw({0x00, 0x1A, 0xFF})), "001AFF");
}

}  // namespace

// Separators may be colons or dashes, but only one kind in a text. Surrounding spaces and a
// trailing carriage return are ignored. A dangling separator, an odd digit count, a 0x prefix, an
// inner space or empty text gives nothing.
TEST(HexBytes, AreReadAsMacAddressesAreWritten) {
  const struct {
    const char* text;
    std::optional<Bytes> bytes;
  } cases[] = {
      {"001A2B3C4D5E", Bytes{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
      {"00:1a:2B", Bytes{0x00, 0x1A, 0x2B}},
      {"00-1A-2B\r", Bytes{0x00, 0x1A, 0x2B}},
      {"  7F  ", Bytes{0x7F}},
      {"00:1A-2B", std::nullopt},
      {"00:1A:", std::nullopt},
      {"001A2", std::nullopt},
      {"0x1A", std::nullopt},
      {"00 1A", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(station::ParseHexBytes(c.text), c.bytes) << c.text;
}
