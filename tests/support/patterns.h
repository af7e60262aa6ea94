// EEPROM contents for tests: a pattern where neighbouring bytes differ and every 4-byte window
// differs from the windows 0x100 bytes apart (so a wrong block or address shows), an erased or
// filled part, and one made of two others.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace test_support {

using Eeprom = std::array<std::uint8_t, 2048>;

inline Eeprom Pattern(std::uint8_t salt = 0) {
  Eeprom image{};
  for (std::size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8) * 101 + salt);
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

}  // namespace test_support
