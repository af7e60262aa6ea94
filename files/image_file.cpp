#include "files/image_file.h"

#include <cstddef>
#include <cstdio>
#include <utility>

namespace {

// Lines are read in pieces of at most this many characters, each piece taken as a line of its own.
constexpr std::size_t kPieceLength = 4095;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Scans a hexadecimal number as scanf's %x does: leading white space, an optional sign, an optional
// 0x or 0X, then the digits. Unlike some C libraries, "0x" without a digit after it is no number.
// The result is the number modulo 2^32, negated for a minus sign. Returns the character after the
// number, or nullptr when there is none.
const char* ScanHex(const char* text, std::uint32_t& number) {
  while (IsSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  if (HexDigit(*text) < 0) return nullptr;
  std::uint32_t value = 0;
  for (int digit; (digit = HexDigit(*text)) >= 0; ++text) {
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  number = negative ? 0u - value : value;
  return text;
}

bool IsDataLine(const char* line) {
  while (IsSpace(*line)) ++line;
  return line[0] == '0' && (line[1] == 'x' || line[1] == 'X');
}

// Reads the next piece of a line like fgets into a 4096-character buffer: up to and including the
// line end, at most kPieceLength characters. The count tells where the piece really ends, so a
// line end after a NUL character is still seen. Returns 0 at end of file or on a read error.
std::size_t ReadPiece(FILE* stream, char (&piece)[kPieceLength + 1]) {
  std::size_t length = 0;
  while (length < kPieceLength) {
    const int c = std::getc(stream);
    if (c == EOF) {
      if (std::ferror(stream)) return 0;
      break;
    }
    piece[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  piece[length] = '\0';
  return length;
}

bool Refuse(ImageFileError* error, int line, std::string reason) {
  if (error != nullptr) {
    error->line = line;
    error->reason = std::move(reason);
  }
  return false;
}

}  // namespace

void WriteImageFile(FILE* stream, const std::uint8_t* image, std::uint16_t first,
                    std::uint16_t last) {
  if (stream == nullptr || image == nullptr) return;
  if (last > IMAGE_LAST_ADDRESS) last = IMAGE_LAST_ADDRESS;
  for (unsigned address = first; address <= last; ++address) {
    std::fprintf(stream, "0x%04X 0x%02X\n", address, image[address]);
  }
}

bool ReadImageFile(FILE* stream, std::uint8_t* image, std::uint16_t& first, std::uint16_t& last,
                   ImageFileError* error) {
  if (stream == nullptr || image == nullptr) return Refuse(error, 0, "no image file to read");

  char piece[kPieceLength + 1];
  int lineNumber = 0;
  bool startsLine = true;
  for (std::size_t length; (length = ReadPiece(stream, piece)) > 0;) {
    if (startsLine) ++lineNumber;
    startsLine = piece[length - 1] == '\n';
    if (!IsDataLine(piece)) continue;

    std::uint32_t number = 0;
    const char* rest = ScanHex(piece, number);
    if (rest == nullptr) return Refuse(error, lineNumber, "no hexadecimal digits in the address");
    const auto address = static_cast<std::uint16_t>(number);
    if (address > IMAGE_LAST_ADDRESS) {
      char reason[64];
      std::snprintf(reason, sizeof reason, "address 0x%04X is outside 0x000-0x7FF", address);
      return Refuse(error, lineNumber, reason);
    }
    // The value must be parted from the address by white space; "0x0010,0x3F" names no value.
    if (!IsSpace(*rest)) return Refuse(error, lineNumber, "no value after the address");
    while (IsSpace(*rest)) ++rest;
    if (*rest == '\0') return Refuse(error, lineNumber, "no value after the address");
    if (ScanHex(rest, number) == nullptr) {
      return Refuse(error, lineNumber, "the value is not a hexadecimal number");
    }

    image[address] = static_cast<std::uint8_t>(number);
    if (address < first) first = address;
    if (address > last) last = address;
  }
  return true;
}
