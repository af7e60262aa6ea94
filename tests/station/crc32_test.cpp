#include "station/crc32.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

// The check value every CRC-32 of this polynomial gives for "123456789", placed mid-part so
// that the range, not the buffer's start, is what counts.
TEST(Crc32, IsTheZlibPolynomialOverTheRangeOnly) {
  std::array<std::uint8_t, 2048> bytes;
  bytes.fill(0xFF);
  std::memcpy(bytes.data() + 0x100, "123456789", 9);
  EXPECT_EQ(station::Crc32(bytes.data(), {0x100, 0x108}), 0xCBF43926u);
  EXPECT_NE(station::Crc32(bytes.data(), {0x100, 0x109}), 0xCBF43926u);
  EXPECT_EQ(station::Crc32Line(0x1A2B3C4D, {0x000, 0x3FF}), "CRC-32 0x1A2B3C4D over 0x000-0x3FF");
}

}  // namespace
