#include "files/image_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "base/hex_digit.h"

namespace {

// A data line must have its address and value within this many characters of its first word; a
// comment after them may run on for any length.
constexpr std::size_t kKeptLength = 4095;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

using base::HexDigit;

// Scans a hexadecimal number as scanf's %x does: leading white space, an optional sign, an optional
// 0x or 0X, then the digits. Unlike some C libraries, "0x" without a digit after it is no number.
// The magnitude saturates just above 32 bits, so a long number is never taken for its low bits.
// Returns the character after the number, or nullptr when there is none.
struct HexNumber {
  std::uint64_t magnitude = 0;
  bool negative = false;
  // The number as written, when it is a whole number from 0 to max.
  bool Within(std::uint64_t max) const { return magnitude <= max && (!negative || magnitude == 0); }
};

const char* ScanHex(const char* text, HexNumber& number) {
  constexpr std::uint64_t kSaturated = std::uint64_t{1} << 33;
  while (IsSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  if (HexDigit(*text) < 0) return nullptr;
  std::uint64_t value = 0;
  for (int digit; (digit = HexDigit(*text)) >= 0; ++text) {
    value = std::min(value * 16 + static_cast<std::uint64_t>(digit), kSaturated);
  }
  number = HexNumber{value, negative};
  return text;
}

bool IsDataLine(const char* line) {
  while (IsSpace(*line)) ++line;
  return line[0] == '0' && (line[1] == 'x' || line[1] == 'X');
}

// One line of the file, from its first word on: at most kKeptLength characters are kept, the rest
// is read to the line end and only looked at.
struct TextLine {
  char kept[kKeptLength + 1];
  std::size_t length = 0;   // characters kept; a NUL among them ends what is scanned
  bool cutInWord = false;   // the first character left out is no white space
  bool moreWords = false;   // the characters left out hold more than white space
};

bool IsBlankInLine(int c) { return c != '\n' && IsSpace(static_cast<char>(c)); }

// Reads the next line whatever its length. Returns false at end of file or on a read error.
bool ReadLine(FILE* stream, TextLine& line) {
  line.length = 0;
  line.cutInWord = false;
  line.moreWords = false;
  bool any = false;
  bool leading = true;
  bool cut = false;
  for (int c; (c = std::getc(stream)) != EOF;) {
    any = true;
    if (c == '\n') break;
    const bool blank = IsBlankInLine(c);
    if (leading && blank) continue;
    leading = false;
    if (line.length < kKeptLength) {
      line.kept[line.length++] = static_cast<char>(c);
      continue;
    }
    if (!cut) {
      cut = true;
      line.cutInWord = !blank;
    }
    if (!blank) line.moreWords = true;
  }
  line.kept[line.length] = '\0';
  return any && !std::ferror(stream);
}

// Whether the address and value of a data line lie within its kept characters. A line cut short
// inside its first two words, or before its second word starts, would be read as another line.
bool DataFitsInKeptPart(const TextLine& line) {
  if (!line.moreWords) return true;
  const char* end = line.kept + line.length;
  const char* at = line.kept;
  while (at < end && !IsSpace(*at)) ++at;  // the address
  if (at == end) return false;
  while (at < end && IsSpace(*at)) ++at;
  if (at == end) return false;             // the value starts past the kept characters
  while (at < end && !IsSpace(*at)) ++at;  // the value
  return at < end || !line.cutInWord;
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

  TextLine line;
  int lineNumber = 0;
  while (ReadLine(stream, line)) {
    ++lineNumber;
    const char* text = line.kept;
    if (!IsDataLine(text)) continue;
    if (!DataFitsInKeptPart(line)) {
      return Refuse(error, lineNumber,
                    "the address and value run past the line's first 4095 characters");
    }

    HexNumber number;
    const char* rest = ScanHex(text, number);
    if (rest == nullptr) return Refuse(error, lineNumber, "no hexadecimal digits in the address");
    // The whole written address counts: 0x10005 is no way of naming 0x005.
    if (!number.Within(IMAGE_LAST_ADDRESS)) {
      const char* word = text;
      while (IsSpace(*word)) ++word;
      char reason[80];
      std::snprintf(reason, sizeof reason, "address %.*s is outside 0x000-0x7FF",
                    static_cast<int>(std::min<std::ptrdiff_t>(rest - word, 24)), word);
      return Refuse(error, lineNumber, reason);
    }
    const auto address = static_cast<std::uint16_t>(number.magnitude);
    // The value must be parted from the address by white space; "0x0010,0x3F" names no value.
    if (!IsSpace(*rest)) return Refuse(error, lineNumber, "no value after the address");
    while (IsSpace(*rest)) ++rest;
    if (*rest == '\0') return Refuse(error, lineNumber, "no value after the address");
    rest = ScanHex(rest, number);
    if (rest == nullptr) return Refuse(error, lineNumber, "the value is not a hexadecimal number");
    if (!number.Within(0xFF)) return Refuse(error, lineNumber, "the value is not a byte (00 to FF)");
    // A comment may follow after white space; "0x3Fzz" is no byte.
    if (*rest != '\0' && !IsSpace(*rest)) {
      return Refuse(error, lineNumber, "the value is followed by other characters");
    }

    image[address] = static_cast<std::uint8_t>(number.magnitude);
    if (address < first) first = address;
    if (address > last) last = address;
  }
  return true;
}
