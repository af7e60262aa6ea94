#include "engine/plug_wait.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/device_ports.h"
#include "platform/hid/provider.h"

namespace engine {

namespace {
// How soon a stop request is seen while nothing is plugged; the devices are not looked at then.
constexpr auto kStopCheck = std::chrono::milliseconds(100);

std::unique_ptr<platform::hid::PlugWatch> WatchPlugs(std::string& error) {
  if (platform::hid::Provider* const provider = PortProvider()) return provider->Watch(error);
  // Windows without the simulated programmer (the options that wait are refused there).
  error = "this Windows build cannot watch the devices present";
  return nullptr;
}

}  // namespace

WaitEnd WaitForPlugs(const std::function<bool()>& reached,
                     std::chrono::steady_clock::time_point deadline,
                     const std::function<bool()>& mustStop, std::string& error) {
  using Clock = std::chrono::steady_clock;
  // Made before the first look, so that a plug between the look and the wait is not missed.
  const auto watch = WatchPlugs(error);
  if (!watch) return reached() ? WaitEnd::Reached : WaitEnd::Failed;
  for (;;) {
    if (reached()) return WaitEnd::Reached;
    for (;;) {
      if (mustStop()) return WaitEnd::Stopped;
      const auto now = Clock::now();
      if (now >= deadline) return WaitEnd::TimedOut;
      if (watch->Wait(std::min(deadline, now + kStopCheck))) break;
    }
  }
}

}  // namespace engine
