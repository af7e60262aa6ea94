// CRC-32 (the zlib polynomial) of an image's or a part's bytes, as printed and recorded.
#pragma once

#include <cstdint>
#include <string>

#include "files/address_range.h"

namespace station {

// Of the 2048-byte `bytes` (indexed by address) over `range`.
std::uint32_t Crc32(const std::uint8_t* bytes, AddressRange range);

// "CRC-32 0x1A2B3C4D over 0x000-0x3FF"
std::string Crc32Line(std::uint32_t crc, AddressRange range);

}  // namespace station
