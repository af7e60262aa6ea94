// A value's bytes written in hexadecimal, as a list file or a serial command gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace station {

// Hexadecimal bytes as MAC addresses are written: "001A2B3C4D5E", "00:1A:2B:3C:4D:5E" or
// "00-1A-2B-3C-4D-5E" (one kind of separator, between every two digits or none); nothing for
// any other text.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(const std::string& text);

}  // namespace station
