// The simulated programmer behind the kernel's own HID stack: a device made through /dev/uhid
// whose output reports go to the model and whose input reports are the model's replies.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <linux/uhid.h>

#include "platform/hid/provider.h"
#include "sim/bus.h"
#include "sim/programmer.h"
#include "sim/uhid/report_framing.h"

namespace sim::uhid {

class VirtualProgrammer {
 public:
  // Takes the open /dev/uhid descriptor over. `reportBytes` is the report size without the
  // report-ID byte; the settings' report lengths must be reportBytes + 1.
  VirtualProgrammer(int uhidFd, const ProgrammerSettings& settings, unsigned reportBytes);
  ~VirtualProgrammer();  // destroys the device if it is still there
  VirtualProgrammer(const VirtualProgrammer&) = delete;
  VirtualProgrammer& operator=(const VirtualProgrammer&) = delete;

  // Asks the kernel for the device; false with `error` when it is refused.
  bool Create(const DeviceIdentity& identity, std::string& error);

  // Serves the kernel's events until the hidraw node of the device shows in sysfs, or until
  // `stopFd` becomes readable or `limit` has passed (then empty).
  std::optional<std::string> AwaitHidrawNode(const std::string& phys, int stopFd,
                                             std::chrono::milliseconds limit);

  // Serves the kernel's events until `stopFd` becomes readable. When the model unplugs, the
  // device is destroyed and `onUnplug` is called once; serving goes on until the stop.
  void Serve(int stopFd, void (*onUnplug)());

  // How one part's time in the fixture ended.
  enum class PartEnd {
    Released,   // the host closed the device after sending it at least one command
    Unplugged,  // the model unplugged; the device is destroyed
    Stopped,    // `stopFd` became readable
  };
  // Serves the kernel's events until the part's pass has ended (the host let go of it, or it
  // unplugged) or until `stopFd` becomes readable. A host that opens and closes the device
  // without a command (a listing) ends nothing.
  PartEnd ServePart(int stopFd);

  // Removes the device from the kernel (as an unplug does); nothing when it is gone already.
  void Destroy();

  EepromImage Eeprom() const { return programmer_.Eeprom(); }

 private:
  // One event from the kernel: an output report goes to the model, a report request is refused.
  void HandleKernelEvent();
  bool Send(const uhid_event& event);
  void ForwardReplies(std::stop_token stop);
  // Waits for an event from the kernel, an unplug or a stop; returns which came.
  enum class Wake { Kernel, Unplugged, Stopped, Timeout };
  Wake Await(int stopFd, int timeoutMs);

  int fd_;
  int unplugFd_;  // eventfd: the forwarding thread saw the model unplug
  unsigned reportBytes_;
  Programmer programmer_;
  SimulatedBus bus_;
  std::unique_ptr<platform::hid::Connection> toModel_;
  std::unique_ptr<platform::hid::Connection> fromModel_;
  std::mutex sendMutex_;  // the kernel takes one event per write; two threads write
  bool created_ = false;
  unsigned commands_ = 0;  // output reports the host sent
  bool released_ = false;  // the host closed the device after a command
  std::atomic<bool> destroyed_ = false;
  std::unique_ptr<uhid_event> incoming_;  // an event is over 4 KiB: kept off the stack
  std::jthread forwarder_;
};

}  // namespace sim::uhid
