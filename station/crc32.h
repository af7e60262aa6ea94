// CRC-32 (the zlib polynomial) of an image's or a part's bytes, as printed and recorded.
#pragma once

#include <cstdint>
#include <string>

#include "files/address_range.h"

namespace station {

// Of the 2048-byte `bytes` (indexed by address) over `range`.
std::uint32_t Crc32(const std::uint8_t* bytes, AddressRange range);

// Of the bytes `named` (2048 flags by address) marks within `range`, in address order, the
// others left out: a sparse image's own bytes. Null `named`: the whole range, as above.
std::uint32_t Crc32(const std::uint8_t* bytes, AddressRange range, const std::uint8_t* named);

// "CRC-32 0x1A2B3C4D over 0x000-0x3FF"
std::string Crc32Line(std::uint32_t crc, AddressRange range);

}  // namespace station
