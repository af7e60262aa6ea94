// The command line's own numbers, read strictly: the whole word must be the number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

// Decimal digits only, within [low, high].
std::optional<unsigned> ParseDecimal(const std::string& text, unsigned low, unsigned high);
// One or two hexadecimal digits, with or without 0x.
std::optional<std::uint8_t> ParseHexByte(const std::string& text);
// One to four hexadecimal digits, with or without 0x: a USB vendor or product ID.
std::optional<std::uint16_t> ParseHexId(const std::string& text);
// A positive, finite number of seconds, fractions allowed, at most `high`.
std::optional<double> ParseSeconds(const std::string& text, double high);

}  // namespace cli
