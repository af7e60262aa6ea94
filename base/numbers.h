// Numbers on a command line, read strictly: the whole word must be the number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace base {

// Decimal digits only, within [low, high].
std::optional<unsigned> ParseDecimal(const std::string& text, unsigned low, unsigned high);
// Hexadecimal digits, with or without 0x, at most `maxDigits` of them.
std::optional<unsigned> ParseHex(const std::string& text, std::size_t maxDigits);
// One or two hexadecimal digits, with or without 0x.
std::optional<std::uint8_t> ParseHexByte(const std::string& text);
// One to four hexadecimal digits, with or without 0x: a USB vendor or product ID.
std::optional<std::uint16_t> ParseHexId(const std::string& text);

}  // namespace base
