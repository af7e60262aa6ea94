// `list`: the HID interfaces present, found the way the device link finds the programmer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// One HID interface as list sees it; what could not be read is empty.
struct DeviceInfo {
  std::string path;
  std::string port;     // empty when the interface has none
  bool opened = false;  // for queries, which need no permission on the device
  std::optional<std::uint16_t> vendorId;
  std::optional<std::uint16_t> productId;
  std::optional<int> inputReportLength;
  std::optional<int> outputReportLength;
  bool accessible = false;  // opens for reading and writing, as the device link opens it
};

// The HID interfaces present, in the enumeration's order.
std::vector<DeviceInfo> Devices();

// One line per interface: "VVVV:PPPP in N out N PORT PATH" (PORT "-" when it has none), or
// "no HID devices". An interface that
// cannot be opened, or whose attributes or report lengths cannot be read, is listed with what is
// known and "?" for the rest.
void PrintDevices(const std::vector<DeviceInfo>& devices, FILE* out);

// The paths of the interfaces with these IDs, in the order the device link searches them.
std::vector<std::string> PathsWithIds(std::uint16_t vendorId, std::uint16_t productId);

}  // namespace cli
