// The text image file reader: see image_property.h for what every accepted or refused file keeps.
#include <cstddef>
#include <cstdint>

#include "files/image_file.h"
#include "fuzz/image_property.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ImageCodec text{.read = ReadImageFile, .write = WriteImageFile};
  fuzz::CheckImageFormat(text, data, size);
  return 0;
}
