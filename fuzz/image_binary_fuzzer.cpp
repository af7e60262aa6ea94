// The binary image reader: the input's first two bytes are where its first byte goes (low byte
// first; 12 bits, so that starts outside the image are tried too), the rest is the file. See
// image_property.h for what every accepted or refused file keeps; a binary file has no lines.
#include <cstddef>
#include <cstdint>

#include "files/binary_image.h"
#include "fuzz/image_property.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto start = static_cast<std::uint16_t>((data[0] | data[1] << 8) & 0xFFF);
  const fuzz::ImageCodec binary{
      .read = [start](FILE* stream, std::uint8_t* image, std::uint16_t& first,
                      std::uint16_t& last, ImageFileError* error) {
        return ReadBinaryImage(stream, start, image, first, last, error);
      },
      .write = WriteBinaryImage,
      // An image without data is written as an empty file, read back from anywhere.
      .readBack = [](FILE* stream, std::uint16_t writtenFirst, std::uint8_t* image,
                     std::uint16_t& first, std::uint16_t& last, ImageFileError* error) {
        const std::uint16_t from = writtenFirst <= IMAGE_LAST_ADDRESS ? writtenFirst : 0;
        return ReadBinaryImage(stream, from, image, first, last, error);
      },
      .namesLine = false};
  fuzz::CheckImageFormat(binary, data + 2, size - 2);
  return 0;
}
