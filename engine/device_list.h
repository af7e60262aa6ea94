// `list`: the HID interfaces present, found the way the device link finds the programmer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace engine {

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

// The paths of the interfaces with these IDs, in the order the device link searches them.
std::vector<std::string> PathsWithIds(std::uint16_t vendorId, std::uint16_t productId);

}  // namespace engine
