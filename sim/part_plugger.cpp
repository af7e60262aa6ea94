/*
 * Feeds a fixture's ports from one background thread: the constructor fixes the first plug time
 * and starts Run, which under the mutex pulls each released part off the bus, plugs the next one
 * once its pause has passed, then sleeps until the earliest plug time or a release. Released
 * arrives from the host's thread through each part's callback and only flags the port, so every
 * bus change happens on the plugger's own thread.
 */
#include "sim/part_plugger.h"

#include <utility>

namespace sim {

PartPlugger::PartPlugger(SimulatedBus& bus, std::vector<std::string> ports,
                         const ProgrammerSettings& good, const ProgrammerSettings& faulty,
                         PartPlan plan)
    : bus_(bus), good_(good), faulty_(faulty), plan_(plan) {
  // One shared start time, so on Run's first pass the ports are plugged in their index order.
  const auto first = Clock::now() + std::chrono::milliseconds(plan_.plugMs);
  for (std::string& name : ports) {
    Port port;
    port.name = std::move(name);
    port.nextPlug = first;
    ports_.push_back(std::move(port));
  }
  // Started last, once ports_ is complete, since Run reads it at once.
  thread_ = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
}

PartPlugger::~PartPlugger() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
  // A channel the host still holds must not call back into a plugger that is gone.
  for (const auto& part : parts_) part->OnReleased(nullptr);
}

std::vector<std::shared_ptr<Programmer>> PartPlugger::Parts() const {
  std::lock_guard lock(mutex_);
  return parts_;
}

void PartPlugger::Released(std::size_t port) {
  std::lock_guard lock(mutex_);
  ports_[port].released = true;
  wake_.notify_all();
}

// Called with the mutex held.
void PartPlugger::Plug(std::size_t index) {
  Port& port = ports_[index];
  ++port.plugged;
  ++plugged_;
  // With faultEvery 3, parts 3, 6 and 9 over all ports are faulty; 0 makes each one faulty.
  const bool faulty = plan_.faultEvery != 0 && plugged_ % plan_.faultEvery == 0;
  auto part = std::make_shared<Programmer>(faulty || plan_.faultEvery == 0 ? faulty_ : good_);
  part->OnReleased([this, index] { Released(index); });
  port.path = bus_.Add(*part, port.name);
  // A part unplugged from the start never gets a pass: it is pulled as it is.
  port.released = part->Settings().unplugAfterReports == 0u;
  parts_.push_back(std::move(part));
}

void PartPlugger::Run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    const auto now = Clock::now();
    auto wakeAt = Clock::time_point::max();
    for (std::size_t i = 0; i < ports_.size(); ++i) {
      Port& port = ports_[i];
      if (!port.path.empty() && port.released) {
        bus_.Remove(port.path);
        port.path.clear();
        port.nextPlug = now + std::chrono::milliseconds(plan_.plugMs);
      }
      if (port.path.empty() && port.plugged < plan_.parts) {
        if (port.nextPlug <= now) {
          Plug(i);
        } else {
          wakeAt = std::min(wakeAt, port.nextPlug);
        }
      }
    }
    bool again = false;
    // Plug may leave a fresh part already released, so the loop goes round again at once to pull
    // it rather than wait.
    for (const Port& port : ports_) again |= !port.path.empty() && port.released;
    if (again) continue;
    const auto pending = [&] {
      for (const Port& port : ports_) {
        if (!port.path.empty() && port.released) return true;
      }
      return false;
    };
    // No plug is pending, so the thread waits only for a release or the stop.
    if (wakeAt == Clock::time_point::max()) {
      wake_.wait(lock, stop, pending);
    } else {
      wake_.wait_until(lock, stop, wakeAt, pending);
    }
  }
}

}  // namespace sim
