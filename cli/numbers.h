// The command line's own numbers, read strictly: the whole word must be the number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace cli {

// Decimal digits only, within [low, high].
std::optional<unsigned> ParseDecimal(const std::string& text, unsigned low, unsigned high);
// One or two hexadecimal digits, with or without 0x.
std::optional<std::uint8_t> ParseHexByte(const std::string& text);
// One to four hexadecimal digits, with or without 0x: a USB vendor or product ID.
std::optional<std::uint16_t> ParseHexId(const std::string& text);
// An EEPROM address, 0x000 to 0x7FF, in hexadecimal with or without 0x.
std::optional<std::uint16_t> ParseAddress(const std::string& text);
// Two such addresses as FIRST-LAST, the first not above the last.
std::optional<std::pair<std::uint16_t, std::uint16_t>> ParseAddressRange(const std::string& text);
// A positive, finite number of seconds, fractions allowed, at most `high`.
std::optional<double> ParseSeconds(const std::string& text, double high);

}  // namespace cli
