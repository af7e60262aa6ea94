// --serial-cmd: a command of the operator's that prints each part's value.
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

// Runs `command` through /bin/sh with DORVANE_PATH set to `programmerPath` (never put into the
// command's text) and reads the value from the first line it prints. Nothing, with `error`
// saying why (it failed, printed nothing, or printed no hexadecimal bytes), otherwise.
std::optional<std::vector<std::uint8_t>> RunSerialCommand(const std::string& command,
                                                          const std::string& programmerPath,
                                                          std::string& error);

}  // namespace station
