// The property every image file reader keeps, checked on one input: a refused file names a line
// of it; an accepted one names only addresses 0x000-0x7FF (or none: first > last), changes no
// byte it does not name, and is written and read back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "files/image_file.h"

namespace fuzz {

struct ImageFormat {
  // As ReadImageFile: the caller clears the image and sets first 0x7FFF and last 0 beforehand.
  bool (*read)(FILE* stream, std::uint8_t* image, std::uint16_t& first, std::uint16_t& last,
               ImageFileError* error);
  // As WriteImageFile: addresses first to last of the image.
  void (*write)(FILE* stream, const std::uint8_t* image, std::uint16_t first,
                std::uint16_t last);
  // Text formats: a refusal's line is one of the input's lines (at most one more than it has
  // line ends). Otherwise only line >= 1 is required.
  bool textLines = true;
};

void CheckImageFormat(const ImageFormat& format, const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
