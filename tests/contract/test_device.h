// The device the Win32 contract table reads from and writes to. On Linux it is an interface of
// the stand-in's own; on Windows a pair of named pipes, whose overlapped reads the real kernel
// completes asynchronously as it does a HID device's. Both carry whole reports.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win32_api.h"

namespace contract {

inline constexpr DWORD kReportLength = 64;
using Report = std::vector<BYTE>;

class TestDevice {
 public:
  virtual ~TestDevice() = default;
  // One input report arrives, as the programmer sends it.
  virtual void Deliver(const Report& report) = 0;
  // The oldest output report the device received and nobody has taken yet; empty when none.
  virtual Report Received() = 0;

  // Opened as the system opens the programmer: for overlapped reading, and for writing.
  // Closed by the device unless a case closed them itself (and set them to null).
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

std::unique_ptr<TestDevice> OpenTestDevice();
// A path that names no device.
std::string MissingDevicePath();

}  // namespace contract
