// HID interfaces of the Linux hidraw driver.
#pragma once

#include <optional>
#include <string>

#include "platform/hid/provider.h"

namespace platform::hid {

// Interfaces are the entries of `sysfsClassDir` (normally /sys/class/hidraw) in numeric order,
// each opened for writing or reading as `deviceDir`/hidrawN. Queries read sysfs only (the
// device's uevent and report_descriptor), so they need no permission on the device node.
class HidrawProvider : public Provider {
 public:
  explicit HidrawProvider(std::string sysfsClassDir = "/sys/class/hidraw",
                          std::string deviceDir = "/dev");
  std::vector<std::string> List() override;
  bool Query(const std::string& path, InterfaceInfo& info) override;
  std::unique_ptr<Connection> Open(const std::string& path, bool forWrite,
                                   OpenResult& result) override;
  // The kernel's uevents for hidraw nodes, through a netlink socket.
  std::unique_ptr<PlugWatch> Watch(std::string& error) override;

 private:
  // The class entry of a device path deviceDir/hidrawN; empty for any other path.
  std::optional<std::string> SysfsEntryOf(const std::string& path) const;

  std::string sysfsClassDir_;
  std::string deviceDir_;
};

}  // namespace platform::hid
