// Where the stand-in's HID interfaces come from: the kernel's hidraw devices, or a simulated
// programmer that a test or the command line registers in their place.
#pragma once

#include <chrono>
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
  // Where the device is plugged in, the same after an unplug and a replug into the same socket
  // (unlike the path); empty when the device does not tell.
  std::string port;
  // Tells this plug of a device from an earlier one at the same path (hidraw numbers are
  // reused at once): on Linux the HID device's name in sysfs, whose number grows with every
  // device the kernel makes. Empty where the path alone tells the plugs apart.
  std::string instance;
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

// Tells when interfaces come or go, from the moment it is made: a caller makes it, then looks
// at what is present, then waits for a change instead of looking again and again.
class PlugWatch {
 public:
  virtual ~PlugWatch() = default;
  // Waits until an interface was plugged in or unplugged since the watch was made or since the
  // last call that returned true; false when `until` came first.
  virtual bool Wait(std::chrono::steady_clock::time_point until) = 0;
};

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
  // A watch on interfaces coming and going; empty with `error` when it cannot be had.
  virtual std::unique_ptr<PlugWatch> Watch(std::string& error) {
    error = "the devices present cannot be watched";
    return nullptr;
  }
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
