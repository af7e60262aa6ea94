// Intel HEX image files: data records and the end-of-file record, each with its checksum.
#pragma once

#include <cstdint>
#include <cstdio>

#include "files/image_file.h"

// Reads the records up to the end-of-file record into the 2048-byte image buffer and widens
// [first, last] to take in every data byte, as ReadImageFile does (the caller clears the buffer
// and sets first 0x7FFF and last 0; a later record for the same address wins); `named`, when
// given (2048 flags by address), gets a 1 for each byte a data record holds. Accepted: data
// records (00), the end-of-file record (01), extended segment address records (02) whose base
// (the value times 16) lies within 0x000-0x7FF, and extended linear address records (04) of 0;
// blank lines are skipped, and nothing after the end-of-file record is read. An empty file
// (no record at all) names no address. Refused: false, with the line (1-based) and the reason,
// which names the record type in words, in error: a record that is malformed, has a bad
// checksum, is of another type or holds bytes outside 0x000-0x7FF; and, with line 0, a file
// whose records end without the end-of-file record.
bool ReadIntelHex(FILE* stream, std::uint8_t* image, std::uint16_t& first, std::uint16_t& last,
                  ImageFileError* error = nullptr, std::uint8_t* named = nullptr);

// Writes image[first] to image[last] as data records of 16 bytes from first on (the last one
// shorter when the range ends inside it), then the end-of-file record; only the end record when
// last < first.
void WriteIntelHex(FILE* stream, const std::uint8_t* image, std::uint16_t first,
                   std::uint16_t last);
