// EEPROM image files: text, one byte per line as "0x%04X 0x%02X" (address, value).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr std::uint16_t IMAGE_BUFFER_SIZE = 2048;  // EEPROM addresses 0x000 to 0x7FF
inline constexpr std::uint16_t IMAGE_LAST_ADDRESS = IMAGE_BUFFER_SIZE - 1;

// Where and why a file was refused.
struct ImageFileError {
  int line = 0;        // 1-based line of the file; 0 when the file as a whole is refused
  std::string reason;  // short English text
};

// Writes one line per address from first to last inclusive with image[address]; nothing when
// last < first. last is held to the end of the 2048-byte image buffer.
void WriteImageFile(FILE* stream, const std::uint8_t* image, std::uint16_t first,
                    std::uint16_t last);

// Reads every data line (first word starting with 0x or 0X) into the 2048-byte image buffer and
// widens [first, last] to take in its address; other lines are skipped and a later line for the
// same address wins. The caller clears the buffer and sets first 0x7FFF and last 0 beforehand, so
// first > last afterwards means no data line was found. A data line whose address lies outside the
// buffer or whose address or value cannot be scanned refuses the whole file: false, with the line
// and reason in error when given; the buffer may then hold the lines before the bad one, so nothing
// of it is to be used. A line is one line whatever its length: its address and value must lie
// within its first 4095 characters (leading white space aside), and a comment after them, or a
// line that is no data line, may run on for any length. Reading stops at end of file or at the
// first failed read.
bool ReadImageFile(FILE* stream, std::uint8_t* image, std::uint16_t& first, std::uint16_t& last,
                   ImageFileError* error = nullptr);
