// The property every image file reader keeps, checked on one input: a refused file names a line
// of it (for formats with lines; or none, where the file as a whole is refused) and a reason; an
// accepted one names only addresses 0x000-0x7FF (or none: first > last, as set beforehand),
// changes no byte outside [first, last], and is written and read back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "files/image_file.h"

namespace fuzz {

struct ImageCodec {
  // As ReadImageFile: the caller clears the image and sets first 0x7FFF and last 0 beforehand.
  std::function<bool(FILE* stream, std::uint8_t* image, std::uint16_t& first,
                     std::uint16_t& last, ImageFileError* error)>
      read;
  // As WriteImageFile: addresses first to last of the image.
  std::function<void(FILE* stream, const std::uint8_t* image, std::uint16_t first,
                     std::uint16_t last)>
      write;
  // Reads back what `write` made of a range that starts at `writtenFirst` (a format that does not
  // store addresses needs it); `read` when empty.
  std::function<bool(FILE* stream, std::uint16_t writtenFirst, std::uint8_t* image,
                     std::uint16_t& first, std::uint16_t& last, ImageFileError* error)>
      readBack;
  // Whether a refusal names a line (>= 1) of the input; a format without lines names none.
  bool namesLine = true;
  // Whether a refusal may name no line (0): the file as a whole (a missing end record).
  bool wholeFileRefusals = false;
};

void CheckImageFormat(const ImageCodec& codec, const std::uint8_t* data,
                      std::size_t size);

}  // namespace fuzz
