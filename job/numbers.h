// The command line's own numbers, read strictly: the whole word must be the number. The plain
// ones (decimal, a byte, a USB ID) are the simulation options' (sim/options/numbers.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace job {

// An EEPROM address, 0x000 to 0x7FF, in hexadecimal with or without 0x.
std::optional<std::uint16_t> ParseAddress(const std::string& text);
// Two such addresses as FIRST-LAST, the first not above the last.
std::optional<std::pair<std::uint16_t, std::uint16_t>> ParseAddressRange(const std::string& text);
// A positive, finite number of seconds, fractions allowed, at most `high`.
std::optional<double> ParseSeconds(const std::string& text, double high);

}  // namespace job
