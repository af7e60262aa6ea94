/*
 * Computes CRC-32 over an address range of a 2048-byte image, through zlib's crc32 when the build
 * has zlib and through the local table otherwise, with the same results either way.
 */
#include "station/crc32.h"

#ifdef DORVANE_HAVE_ZLIB
#include <zlib.h>
#else
#include "station/crc32_table.h"
#endif

#include <cstdio>

namespace station {
namespace {

#ifdef DORVANE_HAVE_ZLIB
std::uint32_t Update(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length) {
  return static_cast<std::uint32_t>(crc32(crc, bytes, static_cast<uInt>(length)));
}
#else
std::uint32_t Update(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length) {
  return Crc32Update(crc, bytes, length);
}
#endif

}  // namespace

std::uint32_t Crc32(const std::uint8_t* bytes, AddressRange range) {
  // The range is inclusive, so 0x000-0x3FF covers 1024 bytes; a starting value of 0 is the CRC of
  // no bytes.
  return Update(0, bytes + range.first, range.last - range.first + 1u);
}

std::uint32_t Crc32(const std::uint8_t* bytes, AddressRange range, const std::uint8_t* named) {
  if (named == nullptr) return Crc32(bytes, range);
  std::uint32_t crc = 0;
  for (unsigned address = range.first; address <= range.last;) {
    if (named[address] == 0) {
      ++address;
      continue;
    }
    unsigned end = address;
    while (end + 1 <= range.last && named[end + 1] != 0) ++end;
    crc = Update(crc, bytes + address, end - address + 1);
    address = end + 1;
  }
  return crc;
}

std::string Crc32Line(std::uint32_t crc, AddressRange range) {
  char line[48];
  std::snprintf(line, sizeof line, "CRC-32 0x%08X over 0x%03X-0x%03X", crc,
                static_cast<unsigned>(range.first), static_cast<unsigned>(range.last));
  return line;
}

}  // namespace station
