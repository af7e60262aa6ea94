// Report lengths from a HID report descriptor, computed the way Windows computes HIDP_CAPS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform::hid {

struct ReportLengths {
  std::uint16_t usagePage = 0;  // of the first top-level collection
  std::uint16_t usage = 0;
  // The largest report of each kind in bytes plus the report-ID byte; 0 where there is none.
  std::uint16_t input = 0;
  std::uint16_t output = 0;
  std::uint16_t feature = 0;
};

// Empty when the descriptor is malformed or truncated; never reads past `size` bytes.
// A descriptor with several top-level collections is one hidraw interface, so each length is the
// largest of that kind over all of them.
std::optional<ReportLengths> ComputeReportLengths(const std::uint8_t* descriptor, std::size_t size);

// True when the descriptor numbers its reports (it has a Report ID item), so that the device
// sends and expects each report with its ID byte first. Looks only at the items before the end
// or before a truncated one.
bool DescriptorNumbersReports(const std::uint8_t* descriptor, std::size_t size);

}  // namespace platform::hid
