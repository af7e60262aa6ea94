#include "files/intel_hex.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "base/hex_digit.h"

namespace {

constexpr std::uint8_t kData = 0x00;
constexpr std::uint8_t kEndOfFile = 0x01;
constexpr std::uint8_t kExtendedSegment = 0x02;
constexpr std::uint8_t kStartSegment = 0x03;
constexpr std::uint8_t kExtendedLinear = 0x04;
constexpr std::uint8_t kStartLinear = 0x05;
constexpr std::size_t kRecordBytes = 16;  // per data record written
// The longest record: colon, 255 data bytes and 5 bytes of count, address, type and checksum.
constexpr std::size_t kLongestRecord = 1 + 2 * (255 + 5);

using base::HexDigit;

enum class LineRead { Line, End, TooLong, Failed };

// The next line without its line end (LF or CR LF); a line longer than any record is read to its
// end and reported as such.
LineRead ReadLine(FILE* stream, std::string& line) {
  line.clear();
  bool tooLong = false;
  for (;;) {
    const int c = std::getc(stream);
    if (c == EOF) {
      if (std::ferror(stream)) return LineRead::Failed;
      if (line.empty() && !tooLong) return LineRead::End;
      break;
    }
    if (c == '\n') break;
    if (line.size() > kLongestRecord + 1) {
      tooLong = true;
      continue;
    }
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return tooLong ? LineRead::TooLong : LineRead::Line;
}

bool IsBlank(const std::string& line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// The record's bytes (count, address, type, data, checksum) from its hexadecimal digits; empty
// text for a well-formed record, else the reason.
std::string DecodeRecord(const std::string& line, std::uint8_t* bytes, std::size_t& count) {
  if (line.empty() || line[0] != ':') return "a record starts with ':'";
  const std::size_t digits = line.size() - 1;
  if (digits % 2 != 0 || digits < 10) return "the record is malformed";
  count = digits / 2;
  for (std::size_t i = 0; i < count; ++i) {
    const int high = HexDigit(line[1 + 2 * i]);
    const int low = HexDigit(line[2 + 2 * i]);
    if (high < 0 || low < 0) return "the record holds a character that is no hexadecimal digit";
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  if (count != static_cast<std::size_t>(bytes[0]) + 5) {
    return "the record's length does not match its byte count";
  }
  unsigned sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
  if ((sum & 0xFF) != 0) return "bad checksum";
  return {};
}

// A record type in words, for the reasons a record is refused.
std::string TypeInWords(std::uint8_t type) {
  switch (type) {
    case kData:
      return "data record (type 00)";
    case kEndOfFile:
      return "end-of-file record (type 01)";
    case kExtendedSegment:
      return "extended segment address record (type 02)";
    case kStartSegment:
      return "start segment address record (type 03)";
    case kExtendedLinear:
      return "extended linear address record (type 04)";
    case kStartLinear:
      return "start linear address record (type 05)";
    default:
      break;
  }
  char text[40];
  std::snprintf(text, sizeof text, "record of unknown type %02X", type);
  return text;
}

bool Refuse(ImageFileError* error, int line, std::string reason) {
  if (error != nullptr) *error = ImageFileError{line, std::move(reason)};
  return false;
}

}  // namespace

bool ReadIntelHex(FILE* stream, std::uint8_t* image, std::uint16_t& first, std::uint16_t& last,
                  ImageFileError* error, std::uint8_t* named) {
  if (stream == nullptr || image == nullptr) return Refuse(error, 0, "no image file to read");
  std::string line;
  std::uint8_t bytes[kLongestRecord / 2 + 1];
  int lineNumber = 0;
  bool anyRecord = false;
  unsigned base = 0;  // from the latest extended address record
  for (;;) {
    const LineRead read = ReadLine(stream, line);
    if (read == LineRead::Failed) return Refuse(error, lineNumber + 1, "the file cannot be read");
    if (read == LineRead::End) {
      // An empty file names no address, as an empty file of the other formats; one cut short
      // after its records is refused whole, since its last records may be missing too.
      if (!anyRecord) return true;
      return Refuse(error, 0,
                    "no end-of-file record (type 01, :00000001FF) after its last line, " +
                        std::to_string(lineNumber) + ": the file may be cut short");
    }
    ++lineNumber;
    if (read == LineRead::TooLong) return Refuse(error, lineNumber, "the line is too long");
    if (IsBlank(line)) continue;
    anyRecord = true;

    std::size_t count = 0;
    if (std::string reason = DecodeRecord(line, bytes, count); !reason.empty()) {
      return Refuse(error, lineNumber, reason);
    }
    const std::size_t length = bytes[0];
    const unsigned offset = bytes[1] * 256u + bytes[2];
    const std::uint8_t type = bytes[3];
    const std::uint8_t* data = bytes + 4;
    switch (type) {
      case kData: {
        if (length == 0) break;
        const unsigned address = base + offset;
        if (address + length - 1 > IMAGE_LAST_ADDRESS) {
          return Refuse(error, lineNumber,
                        "the " + TypeInWords(type) + "'s bytes lie outside 0x000-0x7FF");
        }
        std::copy(data, data + length, image + address);
        if (named != nullptr) std::fill(named + address, named + address + length, 1);
        first = std::min<std::uint16_t>(first, static_cast<std::uint16_t>(address));
        last = std::max<std::uint16_t>(last, static_cast<std::uint16_t>(address + length - 1));
        break;
      }
      case kEndOfFile:
        if (length != 0) {
          return Refuse(error, lineNumber, "the " + TypeInWords(type) + " holds data");
        }
        return true;
      case kExtendedSegment:
      case kExtendedLinear: {
        if (length != 2 || offset != 0) {
          return Refuse(error, lineNumber,
                        "the " + TypeInWords(type) + " is malformed (two data bytes at 0000)");
        }
        const unsigned value = data[0] * 256u + data[1];
        // A segment's base is its value times 16 (0070 is 0x700); a linear one gives the upper
        // 16 bits of the address, so only 0 reaches the part.
        const unsigned start = type == kExtendedSegment ? value * 16 : value << 16;
        if (start > IMAGE_LAST_ADDRESS) {
          char reason[120];
          std::snprintf(reason, sizeof reason, "the %s's address 0x%X lies outside 0x000-0x7FF",
                        TypeInWords(type).c_str(), start);
          return Refuse(error, lineNumber, reason);
        }
        base = start;
        break;
      }
      default:
        return Refuse(error, lineNumber,
                      "a " + TypeInWords(type) +
                          " is not accepted (only data, end-of-file and address records)");
    }
  }
}

void WriteIntelHex(FILE* stream, const std::uint8_t* image, std::uint16_t first,
                   std::uint16_t last) {
  if (stream == nullptr || image == nullptr) return;
  if (last > IMAGE_LAST_ADDRESS) last = IMAGE_LAST_ADDRESS;
  for (unsigned address = first; address <= last; address += kRecordBytes) {
    const unsigned length = std::min<unsigned>(kRecordBytes, last - address + 1);
    unsigned sum = length + (address >> 8) + (address & 0xFF) + kData;
    std::fprintf(stream, ":%02X%04X%02X", length, address, kData);
    for (unsigned i = 0; i < length; ++i) {
      std::fprintf(stream, "%02X", image[address + i]);
      sum += image[address + i];
    }
    std::fprintf(stream, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
  }
  std::fputs(":00000001FF\n", stream);
}
