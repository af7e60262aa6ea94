// Binary image files: the EEPROM's bytes as they are, from a start address on.
#pragma once

#include <cstdint>
#include <cstdio>

#include "files/image_file.h"

// Reads every byte of the stream into the 2048-byte image buffer from `start` on and sets
// [first, last] to the bytes read; an empty file leaves first and last as they were (the caller
// sets first 0x7FFF and last 0, as for ReadImageFile). A file that runs past 0x7FF from `start`,
// or a start outside the buffer, is refused: false, with the reason in error (line 0). Nothing
// of the buffer is to be used then. The stream is best opened in binary mode.
bool ReadBinaryImage(FILE* stream, std::uint16_t start, std::uint8_t* image, std::uint16_t& first,
                     std::uint16_t& last, ImageFileError* error = nullptr);

// Writes image[first] to image[last] as they are; nothing when last < first.
void WriteBinaryImage(FILE* stream, const std::uint8_t* image, std::uint16_t first,
                      std::uint16_t last);
