// A range of EEPROM addresses, both ends included: what a pass, an image file or an option is
// about.
#pragma once

#include <cstdint>

struct AddressRange {
  std::uint16_t first;
  std::uint16_t last;
};
