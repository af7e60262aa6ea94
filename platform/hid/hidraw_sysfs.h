// What sysfs tells about one hidraw interface, read without opening its device node.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::hid {

struct HidIdentity {
  std::uint16_t bus = 0;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};

// `entryDir` is the interface's class entry, e.g. /sys/class/hidraw/hidraw3. Its `device` link
// leads to the HID device; for a USB device that sits below the USB interface, below the USB
// device itself, which is where the release number lives.
// The port name of a physical path: the path as the kernel gives it, without the "/input0" of
// a device's first interface (usb-0000:00:14.0-3.2/input0 -> usb-0000:00:14.0-3.2), so a
// USB device's port reads as its controller and hub ports; another interface keeps its
// "/inputN". A path made of anything but printable ASCII without blanks has no port name.
std::string PortName(std::string_view physicalPath);

class HidrawSysfsEntry {
 public:
  explicit HidrawSysfsEntry(std::string entryDir) : entryDir_(std::move(entryDir)) {}

  bool Exists() const;
  // Bus, vendor and product from the HID device's uevent (HID_ID=0003:0000046D:0000C52B).
  std::optional<HidIdentity> Identity() const;
  // The USB device's bcdDevice; empty for other buses or when it is not there.
  std::optional<std::uint16_t> UsbReleaseNumber(const HidIdentity& identity) const;
  std::optional<std::vector<std::uint8_t>> ReportDescriptor() const;
  // The HID device's physical path from its uevent (HID_PHYS=usb-0000:00:14.0-3.2/input0);
  // empty when it has none.
  std::string PhysicalPath() const;

 private:
  std::string entryDir_;
};

}  // namespace platform::hid
