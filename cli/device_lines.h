// list's text: one line per HID interface.
#pragma once

#include <cstdio>
#include <vector>

#include "engine/device_list.h"

namespace cli {

// One line per interface: "VVVV:PPPP in N out N PORT PATH" (PORT "-" when it has none), or
// "no HID devices". An interface that cannot be opened, or whose attributes or report lengths
// cannot be read, is listed with what is known and "?" for the rest.
void PrintDevices(const std::vector<engine::DeviceInfo>& devices, FILE* out);

}  // namespace cli
