// The two ends of a device made through /dev/uhid that lie in the file system: /dev/uhid
// itself, and the hidraw node the kernel makes for the device.
#pragma once

#include <optional>
#include <string>

namespace sim::uhid {

inline constexpr const char* kUhidPath = "/dev/uhid";

// Opens `path` (normally /dev/uhid) for reading and writing; -1 with `error` saying what is
// missing (the node, the uhid module, the permission) when it cannot be opened.
int OpenUhid(const std::string& path, std::string& error);

// The message for a failed open of `path` with errno `error`.
std::string UhidOpenError(const std::string& path, int error);

// The /dev/hidrawN of the HID device whose HID_PHYS is `phys`, looked up among the entries of
// `sysfsClassDir` (normally /sys/class/hidraw); empty while there is none.
std::optional<std::string> FindHidrawNode(const std::string& sysfsClassDir, const std::string& phys,
                                          const std::string& deviceDir = "/dev");

}  // namespace sim::uhid
