// A part's own value (a serial number, a MAC address) and how it is laid out in the EEPROM.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace station {

enum class SerialFormat {
  BigEndian,     // be: an unsigned integer, most significant byte first
  LittleEndian,  // le: least significant byte first
  Decimal,       // dec: ASCII digits, zero-padded to the length
  Hex,           // hex: upper-case ASCII hexadecimal digits, zero-padded
  Bytes,         // bytes: the value's bytes as given, then 0x00 to the length
};

inline constexpr int SERIAL_MAX_LENGTH = 32;

// Where a part's value goes: --serial ADDR,LEN,FORMAT.
struct SerialField {
  std::uint16_t address = 0;
  int length = 0;  // 1 to SERIAL_MAX_LENGTH
  SerialFormat format = SerialFormat::BigEndian;
};

// A value as drawn: a number (a counter pool) or bytes (a list pool, a command, a kept value).
// Bytes stand for the unsigned integer they spell, most significant first, where a format
// needs a number.
struct SerialValue {
  std::optional<std::uint64_t> number;
  std::vector<std::uint8_t> bytes;
};

// The format's word as --serial takes it: be, le, dec, hex, bytes.
const char* SerialFormatName(SerialFormat format);

// "ADDR,LEN,FORMAT"; nothing, with `error` set, when any of it is wrong.
std::optional<SerialField> ParseSerialField(const std::string& text, std::string& error);

// The field's `length` bytes for `value`, or nothing when the value does not fit (`error`
// says why, naming the value).
std::optional<std::vector<std::uint8_t>> LayOutSerial(const SerialValue& value,
                                                      const SerialField& field,
                                                      std::string& error);

// As printed and recorded: a number in decimal, bytes in upper-case hexadecimal pairs.
std::string SerialText(const SerialValue& value);

}  // namespace station
