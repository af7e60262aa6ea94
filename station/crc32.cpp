#include "station/crc32.h"

#include <zlib.h>

#include <cstdio>

namespace station {

std::uint32_t Crc32(const std::uint8_t* bytes, AddressRange range) {
  const uLong start = crc32(0L, Z_NULL, 0);
  return static_cast<std::uint32_t>(
      crc32(start, bytes + range.first, static_cast<uInt>(range.last - range.first + 1)));
}

std::uint32_t Crc32(const std::uint8_t* bytes, AddressRange range, const std::uint8_t* named) {
  if (named == nullptr) return Crc32(bytes, range);
  uLong crc = crc32(0L, Z_NULL, 0);
  for (unsigned address = range.first; address <= range.last;) {
    if (named[address] == 0) {
      ++address;
      continue;
    }
    unsigned end = address;
    while (end + 1 <= range.last && named[end + 1] != 0) ++end;
    crc = crc32(crc, bytes + address, end - address + 1);
    address = end + 1;
  }
  return static_cast<std::uint32_t>(crc);
}

std::string Crc32Line(std::uint32_t crc, AddressRange range) {
  char line[48];
  std::snprintf(line, sizeof line, "CRC-32 0x%08X over 0x%03X-0x%03X", crc,
                static_cast<unsigned>(range.first), static_cast<unsigned>(range.last));
  return line;
}

}  // namespace station
