/*
 * Turns each engine::DeviceInfo into one text line for list and prints them in the order given, or
 * "no HID devices" when the list is empty; any field that is not known prints as "?", and a
 * missing port prints as "-".
 */
#include "cli/device_lines.h"

#include <string>

namespace cli {
namespace {

std::string DeviceLine(const engine::DeviceInfo& device) {
  const std::string port = device.port.empty() ? "-" : device.port;
  // An interface that could not be opened has no IDs or lengths to show, so its line is all "?"
  // except for the port and the path.
  if (!device.opened) {
    return "????:???? in ? out ? " + port + " " + device.path + " (cannot be opened)";
  }
  char ids[16] = "????:????";
  if (device.vendorId && device.productId) {
    std::snprintf(ids, sizeof ids, "%04X:%04X", *device.vendorId, *device.productId);
  }
  char lengths[32] = "in ? out ?";
  if (device.inputReportLength && device.outputReportLength) {
    std::snprintf(lengths, sizeof lengths, "in %d out %d", *device.inputReportLength,
                  *device.outputReportLength);
  }
  return std::string(ids) + " " + lengths + " " + port + " " + device.path;
}

}  // namespace

void PrintDevices(const std::vector<engine::DeviceInfo>& devices, FILE* out) {
  for (const engine::DeviceInfo& device : devices) {
    std::fprintf(out, "%s\n", DeviceLine(device).c_str());
  }
  if (devices.empty()) std::fprintf(out, "no HID devices\n");
}

}  // namespace cli
