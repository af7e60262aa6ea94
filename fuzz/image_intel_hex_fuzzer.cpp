// The Intel HEX image reader. See image_property.h for what every accepted or refused file
// keeps; a file without its end record is refused at the line after its last.
#include <cstddef>
#include <cstdint>

#include "files/intel_hex.h"
#include "fuzz/image_property.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ImageCodec intelHex{
      .read = ReadIntelHex, .write = WriteIntelHex, .linesAfterLast = 1};
  fuzz::CheckImageFormat(intelHex, data, size);
  return 0;
}
