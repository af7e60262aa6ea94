// The Intel HEX image reader. See image_property.h for what every accepted or refused file
// keeps; a file whose records end without the end record is refused as a whole (line 0). Also:
// the bytes it names are exactly the ones it stores, and they span [first, last].
#include <cstddef>
#include <cstdint>

#include "files/intel_hex.h"
#include "fuzz/check.h"
#include "fuzz/image_property.h"

namespace {

bool ReadAndCheckNamed(FILE* stream, std::uint8_t* image, std::uint16_t& first,
                       std::uint16_t& last, ImageFileError* error) {
  std::uint8_t named[IMAGE_BUFFER_SIZE] = {};
  const bool accepted = ReadIntelHex(stream, image, first, last, error, named);
  if (!accepted) return false;
  for (unsigned address = 0; address < IMAGE_BUFFER_SIZE; ++address) {
    if (named[address] != 0) {
      FUZZ_REQUIRE(address >= first && address <= last, "0x%03X named outside 0x%X-0x%X",
                   address, first, last);
    } else {
      FUZZ_REQUIRE(image[address] == 0, "0x%03X stored but not named", address);
    }
  }
  if (first <= last) {
    FUZZ_REQUIRE(named[first] != 0 && named[last] != 0, "0x%X-0x%X does not start and end "
                 "with named bytes", first, last);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ImageCodec intelHex{
      .read = ReadAndCheckNamed,
      .write = WriteIntelHex,
      .readBack = {},
      .namesLine = true,
      .wholeFileRefusals = true};
  fuzz::CheckImageFormat(intelHex, data, size);
  return 0;
}
