// `list`: the HID interfaces present, found the way the device link finds the programmer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace cli {

// One line per interface: "VVVV:PPPP in N out N PATH", or "no HID devices". An interface that
// cannot be opened, or whose attributes or report lengths cannot be read, is listed with what is
// known and "?" for the rest. Returns the exit status.
int ListDevices(FILE* out);

// The paths of the interfaces with these IDs, in the order the device link searches them.
std::vector<std::string> PathsWithIds(std::uint16_t vendorId, std::uint16_t productId);

}  // namespace cli
