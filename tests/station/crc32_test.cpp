#include "station/crc32.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include "station/crc32_table.h"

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

namespace {

// The table of our own (the CRC where zlib is missing) gives zlib's values, also when a running
// value is carried from one piece to the next, as a sparse image's CRC does.
TEST(Crc32Table, GivesZlibsValues) {
  std::array<std::uint8_t, 2048> bytes;
  std::uint32_t state = 0x12345678u;
  for (std::uint8_t& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  const std::size_t lengths[] = {0, 1, 9, 255, 256, 2048};
  for (const std::size_t length : lengths) {
    SCOPED_TRACE(length);
    EXPECT_EQ(station::Crc32Update(0, bytes.data(), length),
              static_cast<std::uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(length))));
  }
  const std::uint32_t first = station::Crc32Update(0, bytes.data(), 100);
  EXPECT_EQ(station::Crc32Update(first, bytes.data() + 100, 900),
            static_cast<std::uint32_t>(crc32(0L, bytes.data(), 1000)));
  const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(station::Crc32Update(0, check, sizeof check), 0xCBF43926u);
}

}  // namespace
