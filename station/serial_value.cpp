/*
 * Checks a --serial ADDR,LEN,FORMAT field and turns a drawn value into exactly that field's bytes.
 * ParseSerialField reads the three parts and makes sure the field ends by 0x7FF. LayOutSerial
 * reduces the value to its significant big-endian bytes, then pads them as binary, renders them as
 * ASCII digits through Digits, or copies raw bytes. SerialText gives the printed form, which is
 * also used in the error when a value does not fit.
 */
#include "station/serial_value.h"

#include <algorithm>
#include <cstdio>

#include "base/numbers.h"

namespace station {
namespace {

std::optional<SerialFormat> FormatNamed(const std::string& name) {
  if (name == "be") return SerialFormat::BigEndian;
  if (name == "le") return SerialFormat::LittleEndian;
  if (name == "dec") return SerialFormat::Decimal;
  if (name == "hex") return SerialFormat::Hex;
  if (name == "bytes") return SerialFormat::Bytes;
  return std::nullopt;
}

// The value as big-endian bytes without leading zeros (one zero byte for zero).
std::vector<std::uint8_t> SignificantBytes(const SerialValue& value) {
  std::vector<std::uint8_t> bytes;
  if (value.number) {
    // A number always fills eight bytes, most significant first; for example, 0x1234 becomes 00 00
    // 00 00 00 00 12 34 before its zeros are stripped.
    for (int shift = 56; shift >= 0; shift -= 8) {
      bytes.push_back(static_cast<std::uint8_t>(*value.number >> shift));
    }
  } else {
    bytes = value.bytes;
  }
  // The loop stops one byte before the end, so an all-zero value keeps a single 00; for example,
  // 00 00 12 34 loses two bytes and leaves 12 34.
  std::size_t zeros = 0;
  while (zeros + 1 < bytes.size() && bytes[zeros] == 0) ++zeros;
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(zeros));
  // This is reached only for bytes that were empty, where erase removed nothing.
  if (bytes.empty()) bytes.push_back(0);
  return bytes;
}

// Digits of a big-endian number in `base` (10 or 16), most significant first.
std::string Digits(std::vector<std::uint8_t> number, unsigned base) {
  std::string digits;
  const char* symbols = "0123456789ABCDEF";
  bool zero = false;
  // Each pass divides the whole byte string by `base` in place, and the remainder is the next
  // digit from the right. For example, 01 00 (256) gives 6, then 5, then 2, so "256". Because a
  // pass runs before the zero test, zero still gives "0".
  while (!zero) {
    unsigned remainder = 0;
    zero = true;
    for (std::uint8_t& byte : number) {
      // The remainder is below `base`, so `current` stays under 16*256+256.
      const unsigned current = remainder * 256 + byte;
      byte = static_cast<std::uint8_t>(current / base);
      remainder = current % base;
      if (byte != 0) zero = false;
    }
    digits.insert(digits.begin(), symbols[remainder]);
  }
  return digits;
}

}  // namespace

const char* SerialFormatName(SerialFormat format) {
  switch (format) {
    case SerialFormat::BigEndian: return "be";
    case SerialFormat::LittleEndian: return "le";
    case SerialFormat::Decimal: return "dec";
    case SerialFormat::Hex: return "hex";
    case SerialFormat::Bytes: return "bytes";
  }
  // This is reached only for a value outside the listed enumerators.
  return "";
}

std::optional<SerialField> ParseSerialField(const std::string& text, std::string& error) {
  const std::size_t comma = text.find(',');
  // `second` is npos whenever the first comma is missing, so one test covers both missing commas.
  // Any further commas stay in the format text, and FormatNamed rejects them.
  const std::size_t second = comma == std::string::npos ? comma : text.find(',', comma + 1);
  if (second == std::string::npos) {
    error = "--serial takes ADDR,LEN,FORMAT, not '" + text + "'";
    return std::nullopt;
  }
  const auto address = base::ParseHex(text.substr(0, comma), 3);
  const auto length =
      base::ParseDecimal(text.substr(comma + 1, second - comma - 1), 1, SERIAL_MAX_LENGTH);
  const auto format = FormatNamed(text.substr(second + 1));
  // Only the first wrong part is reported, in the order address, length, format, fit.
  if (!address || *address > 0x7FF) {
    error = "--serial: the address must be 0x000 to 0x7FF, not '" + text.substr(0, comma) + "'";
  } else if (!length) {
    error = "--serial: the length must be 1 to 32 bytes, not '" +
            text.substr(comma + 1, second - comma - 1) + "'";
  } else if (!format) {
    error = "--serial: the format must be be, le, dec, hex or bytes, not '" +
            text.substr(second + 1) + "'";
  } else if (*address + *length > 0x800) {
    // The sum may equal 0x800: 4 bytes at 0x7FC end exactly at 0x7FF.
    error = "--serial: " + std::to_string(*length) + " bytes at " + text.substr(0, comma) +
            " run past the part's last address, 0x7FF";
  } else {
    return SerialField{static_cast<std::uint16_t>(*address), static_cast<int>(*length), *format};
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> LayOutSerial(const SerialValue& value,
                                                      const SerialField& field,
                                                      std::string& error) {
  const std::size_t length = static_cast<std::size_t>(field.length);
  std::vector<std::uint8_t> laid;
  switch (field.format) {
    case SerialFormat::BigEndian:
    case SerialFormat::LittleEndian: {
      const std::vector<std::uint8_t> bytes = SignificantBytes(value);
      // For example, 0x1234 at length 4 gives 00 00 12 34, and le reverses the padded whole to 34
      // 12 00 00.
      if (bytes.size() <= length) {
        laid.assign(length - bytes.size(), 0);
        laid.insert(laid.end(), bytes.begin(), bytes.end());
        if (field.format == SerialFormat::LittleEndian) std::reverse(laid.begin(), laid.end());
      }
      break;
    }
    case SerialFormat::Decimal:
    case SerialFormat::Hex: {
      const std::string digits =
          Digits(SignificantBytes(value), field.format == SerialFormat::Decimal ? 10 : 16);
      // For example, decimal 256 at length 5 gives the ASCII bytes "00256".
      if (digits.size() <= length) {
        laid.assign(length - digits.size(), '0');
        laid.insert(laid.end(), digits.begin(), digits.end());
      }
      break;
    }
    case SerialFormat::Bytes: {
      // A number is laid out as its significant bytes. Given bytes are kept whole, leading zeros
      // included.
      const std::vector<std::uint8_t> bytes =
          value.number ? SignificantBytes(value) : value.bytes;
      if (bytes.size() <= length) {
        laid = bytes;
        laid.resize(length, 0);
      }
      break;
    }
  }
  // With a length of at least 1, as ParseSerialField enforces, a fitting value never leaves `laid`
  // empty, so emptiness means it did not fit.
  if (laid.empty()) {
    error = "the value " + SerialText(value) + " does not fit in " + std::to_string(length) +
            (length == 1 ? " byte" : " bytes");
    return std::nullopt;
  }
  return laid;
}

std::string SerialText(const SerialValue& value) {
  if (value.number) return std::to_string(*value.number);
  std::string text;
  for (const std::uint8_t byte : value.bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", byte);
    text += pair;
  }
  return text;
}

}  // namespace station
