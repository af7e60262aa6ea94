// CRC-32 with the zlib polynomial from a table of our own, for builds without zlib: the same
// values as zlib's crc32() for the same bytes and running value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace station {

std::uint32_t Crc32Update(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length);

}  // namespace station
