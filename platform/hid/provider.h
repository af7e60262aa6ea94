// Where the stand-in's HID interfaces come from: the kernel's hidraw devices, or a simulated
// programmer that a test or the command line registers in their place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace platform::hid {

// What opening an interface with no access rights can learn, as on Windows: no permission on the
// device node is needed for it.
struct InterfaceInfo {
  std::string path;
  bool attributesReadable = true;  // false: HidD_GetAttributes fails
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t versionNumber = 0;
  bool capsKnown = false;  // false: the report lengths could not be worked out
  std::uint16_t usagePage = 0;
  std::uint16_t usage = 0;
  // In bytes, with the report-ID byte; 0 where the interface has no report of that kind.
  std::uint16_t inputReportLength = 0;
  std::uint16_t outputReportLength = 0;
  std::uint16_t featureReportLength = 0;
};

enum class ReadStatus {
  Report,   // one input report was taken
  Stopped,  // the stop token was set before a report came
  Gone,     // the device is gone or the read failed; no report
};

// One open read or write channel to an interface.
class Connection {
 public:
  virtual ~Connection() = default;
  // One output report, report-ID byte first. False when the device refused it or is gone.
  virtual bool Write(const std::uint8_t* report, std::size_t length) = 0;
  // One input report, report-ID byte first, at most `capacity` bytes. A report that is already
  // waiting is returned even when `stop` is set, so a stopped token makes this a poll.
  virtual ReadStatus Read(std::uint8_t* buffer, std::size_t capacity, std::size_t* length,
                          std::stop_token stop) = 0;
};

enum class OpenResult { Opened, NotFound, AccessDenied, Failed };

class Provider {
 public:
  virtual ~Provider() = default;
  // Interface paths, in a stable enumeration order.
  virtual std::vector<std::string> List() = 0;
  // An open with no access rights: false when the interface cannot be opened.
  virtual bool Query(const std::string& path, InterfaceInfo& info) = 0;
  // An open for writing (forWrite) or for reading.
  virtual std::unique_ptr<Connection> Open(const std::string& path, bool forWrite,
                                           OpenResult& result) = 0;
};

// The provider the stand-in uses now: the registered one, else the system's hidraw devices.
// Linux only: on Windows the system's devices come through the real SetupAPI.
Provider& ActiveProvider();
// The registered provider, null when none is.
Provider* RegisteredProvider();

// While alive, `provider` is the only source of interfaces. Registrations nest.
class ScopedProviderRegistration {
 public:
  explicit ScopedProviderRegistration(Provider& provider);
  ~ScopedProviderRegistration();
  ScopedProviderRegistration(const ScopedProviderRegistration&) = delete;
  ScopedProviderRegistration& operator=(const ScopedProviderRegistration&) = delete;

 private:
  Provider* previous_;
};

}  // namespace platform::hid
