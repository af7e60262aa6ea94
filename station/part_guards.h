// What the part keeps and what it must not have written: kept ranges put the part's own bytes
// back in place of an image's, protected ranges refuse an image that would change them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "files/address_range.h"

namespace station {

// The addresses two ranges share; none when they do not overlap.
std::optional<AddressRange> Overlap(AddressRange a, AddressRange b);

// Whether `address` lies in one of `ranges`.
bool InAnyRange(std::uint16_t address, const std::vector<AddressRange>& ranges);

// The bytes a write sets to the image's values (2048 flags by address): those `named` marks
// (the whole `range` when null) that no `kept` range holds. A kept byte goes back to the part
// as it was, and the other bytes of a request the part holds already.
std::vector<std::uint8_t> NewDataMask(AddressRange range, const std::uint8_t* named,
                                      const std::vector<AddressRange>& kept);

// The bytes of `image` in place of which the part's own go (2048 flags by address): those
// `named` marks (the whole `range` when null) inside a `kept` range.
std::vector<std::uint8_t> KeptMask(AddressRange range, const std::uint8_t* named,
                                   const std::vector<AddressRange>& kept);

// Copies `held` into `image` where `mask` is set.
void PutBack(std::uint8_t* image, const std::uint8_t* held, const std::vector<std::uint8_t>& mask);

struct ProtectedWrite {
  std::uint16_t address;  // the lowest address written inside a protected range
  AddressRange range;     // the protected range it lies in
};

// The first byte `writes` (2048 flags by address) marks inside one of `protectedRanges`.
std::optional<ProtectedWrite> FirstProtectedWrite(const std::vector<std::uint8_t>& writes,
                                                  const std::vector<AddressRange>& protectedRanges);

}  // namespace station
