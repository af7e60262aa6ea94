// An image file's text, written independently of the product's writer, for comparisons.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace test_support {

// The lines for the bytes from first to last, "0x%04X 0x%02X" each.
inline std::string ImageText(const std::array<std::uint8_t, 2048>& image, int first, int last) {
  std::string text;
  char line[32];
  for (int address = first; address <= last; ++address) {
    std::snprintf(line, sizeof line, "0x%04X 0x%02X\n", address, image[address]);
    text += line;
  }
  return text;
}

}  // namespace test_support
