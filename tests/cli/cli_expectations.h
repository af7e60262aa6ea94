// Helpers for what the command line's tests expect: EEPROM contents and their image-file text,
// and the output split into lines.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/image_text.h"

namespace cli_test {

using Eeprom = std::array<std::uint8_t, 2048>;

inline Eeprom Pattern() {
  Eeprom image{};
  for (std::size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8));
  }
  return image;
}

inline Eeprom Filled(std::uint8_t value) {
  Eeprom image;
  image.fill(value);
  return image;
}

// `base` with the bytes from first to last taken from `from`.
inline Eeprom Overlay(Eeprom base, const Eeprom& from, int first, int last) {
  for (int address = first; address <= last; ++address) base[address] = from[address];
  return base;
}

using test_support::ImageText;

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace cli_test
