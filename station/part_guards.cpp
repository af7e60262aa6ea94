/*
 * Splits a requested address range into flags by address over the image buffer: the bytes the
 * image supplies and the bytes the part keeps, both built by Mask in one pass over the range.
 * PutBack copies held bytes in where a mask is set, and FirstProtectedWrite checks a mask against
 * protected ranges. Throughout, a vector index is the address.
 */
#include "station/part_guards.h"

#include <algorithm>

#include "files/image_file.h"

namespace station {
namespace {

std::vector<std::uint8_t> Mask(AddressRange range, const std::uint8_t* named,
                               const std::vector<AddressRange>& kept, bool inKept) {
  std::vector<std::uint8_t> mask(IMAGE_BUFFER_SIZE, 0);
  // The counter is unsigned, so stepping past a range.last of 0xFFFF never wraps back to 0.
  for (unsigned address = range.first; address <= range.last && address < IMAGE_BUFFER_SIZE;
       ++address) {
    const bool written = named == nullptr || named[address] != 0;
    const bool keptHere = InAnyRange(static_cast<std::uint16_t>(address), kept);
    // This reads as written && (keptHere == inKept). Example: range 0x10-0x13, no named, kept
    // 0x12-0x12. The new-data mask flags 0x10, 0x11 and 0x13, and the kept mask flags only 0x12.
    mask[address] = written && keptHere == inKept ? 1 : 0;
  }
  return mask;
}

}  // namespace

std::optional<AddressRange> Overlap(AddressRange a, AddressRange b) {
  const std::uint16_t first = std::max(a.first, b.first);
  const std::uint16_t last = std::min(a.last, b.last);
  if (first > last) return std::nullopt;
  return AddressRange{first, last};
}

bool InAnyRange(std::uint16_t address, const std::vector<AddressRange>& ranges) {
  return std::any_of(ranges.begin(), ranges.end(), [address](AddressRange range) {
    return range.first <= address && address <= range.last;
  });
}

std::vector<std::uint8_t> NewDataMask(AddressRange range, const std::uint8_t* named,
                                      const std::vector<AddressRange>& kept) {
  return Mask(range, named, kept, false);
}

std::vector<std::uint8_t> KeptMask(AddressRange range, const std::uint8_t* named,
                                   const std::vector<AddressRange>& kept) {
  return Mask(range, named, kept, true);
}

void PutBack(std::uint8_t* image, const std::uint8_t* held, const std::vector<std::uint8_t>& mask) {
  for (std::size_t address = 0; address < mask.size(); ++address) {
    if (mask[address] != 0) image[address] = held[address];
  }
}

std::optional<ProtectedWrite> FirstProtectedWrite(
    const std::vector<std::uint8_t>& writes, const std::vector<AddressRange>& protectedRanges) {
  // Addresses rise, so the first hit is the lowest written protected address. Of several ranges
  // holding it, the first listed is reported.
  for (std::size_t address = 0; address < writes.size(); ++address) {
    if (writes[address] == 0) continue;
    for (const AddressRange range : protectedRanges) {
      if (range.first <= address && address <= range.last) {
        return ProtectedWrite{static_cast<std::uint16_t>(address), range};
      }
    }
  }
  return std::nullopt;
}

}  // namespace station
