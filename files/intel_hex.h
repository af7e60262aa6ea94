// Intel HEX image files: data records and the end-of-file record, each with its checksum.
#pragma once

#include <cstdint>
#include <cstdio>

#include "files/image_file.h"

// Reads the records up to the end-of-file record into the 2048-byte image buffer and widens
// [first, last] to take in every data byte, as ReadImageFile does (the caller clears the buffer
// and sets first 0x7FFF and last 0; a later record for the same address wins). Accepted: data
// records (00), the end-of-file record (01), and extended segment (02) or linear (04) address
// records of 0; blank lines are skipped, and nothing after the end-of-file record is read. A
// record that is malformed, has a bad checksum, is of another type or holds bytes outside
// 0x000-0x7FF, and a file without the end-of-file record, are refused: false, with the line
// (1-based; for a missing end record the line after the last) and the reason in error.
bool ReadIntelHex(FILE* stream, std::uint8_t* image, std::uint16_t& first, std::uint16_t& last,
                  ImageFileError* error = nullptr);

// Writes image[first] to image[last] as data records of 16 bytes from first on (the last one
// shorter when the range ends inside it), then the end-of-file record; only the end record when
// last < first.
void WriteIntelHex(FILE* stream, const std::uint8_t* image, std::uint16_t first,
                   std::uint16_t last);
