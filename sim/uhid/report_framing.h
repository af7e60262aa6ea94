// How the simulated programmer's reports travel through the kernel's user-space HID driver
// (/dev/uhid): the report descriptor it declares, and the events that carry its reports. Pure
// functions, so the framing is tested without a kernel.
#pragma once

#include <linux/uhid.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim::uhid {

inline constexpr unsigned kMaxReportBytes = 64;  // a full-speed device's largest report

// A vendor-defined interface with one input and one output report of `reportBytes` bytes
// (1 to 64) each and no report IDs, as a real programmer declares.
std::vector<std::uint8_t> ProgrammerDescriptor(unsigned reportBytes);

struct DeviceIdentity {
  std::string name;  // what the kernel logs and shows as HID_NAME
  std::string phys;  // HID_PHYS: lets us find the hidraw node the kernel made for this device
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t version = 0;
};

// The UHID_CREATE2 event for a USB device with this identity and descriptor. Texts longer than
// their fields are cut; false when the descriptor does not fit.
bool CreateEvent(const DeviceIdentity& identity, const std::vector<std::uint8_t>& descriptor,
                 uhid_event& event);

// The UHID_INPUT2 event that delivers one input report. `report` is as the model makes it,
// report-ID byte first; a device that numbers no reports sends only the bytes after it, and
// always exactly `reportBytes` of them (a shorter report is padded with zeros, a longer one cut).
void InputEvent(const std::uint8_t* report, std::size_t length, unsigned reportBytes,
                uhid_event& event);

// The output report that a UHID_OUTPUT event carries, report-ID byte first as the host wrote it
// (hidraw passes the byte on, 0 for a device that numbers no reports). Empty for any other event,
// and for feature reports.
std::optional<std::vector<std::uint8_t>> OutputReport(const uhid_event& event);

// The answer to a host's request to read or set a report that the programmer does not have
// (it has no feature reports): an error, so the host is not left waiting. False for events that
// need no answer.
bool RefusalFor(const uhid_event& request, uhid_event& answer);

}  // namespace sim::uhid
