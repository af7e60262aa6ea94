// Parts plugged into simulated ports one after another, as an operator feeds a fixture: on each
// port a part appears, the host runs its pass, and once the host has let go of it the part is
// pulled and, after a pause, the next one (fresh contents) goes in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/bus.h"
#include "sim/programmer.h"

namespace sim {

struct PartPlan {
  unsigned parts = 1;       // per port
  unsigned plugMs = 50;     // before each part goes in, the first one too
  // Every Nth part plugged (counted over all ports, in the order they go in; the first parts
  // go into the ports in their order) is `faulty`; 0: every part is.
  unsigned faultEvery = 0;
};

class PartPlugger {
 public:
  // Feeds the ports `ports` of `bus` (which must outlive the plugger).
  PartPlugger(SimulatedBus& bus, std::vector<std::string> ports, const ProgrammerSettings& good,
              const ProgrammerSettings& faulty, PartPlan plan);
  ~PartPlugger();  // pulls nothing more, plugs nothing more
  PartPlugger(const PartPlugger&) = delete;
  PartPlugger& operator=(const PartPlugger&) = delete;

  // The parts plugged in so far, every port's, in the order they went in.
  std::vector<std::shared_ptr<Programmer>> Parts() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Port {
    std::string name;
    unsigned plugged = 0;
    std::string path;                  // of the part in it; empty when none
    Clock::time_point nextPlug;        // when the next part goes in
    bool released = false;             // the host let go of the part in it
  };

  void Run(std::stop_token stop);
  void Plug(std::size_t port);
  void Released(std::size_t port);

  SimulatedBus& bus_;
  const ProgrammerSettings good_;
  const ProgrammerSettings faulty_;
  const PartPlan plan_;
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::vector<Port> ports_;
  unsigned plugged_ = 0;  // parts plugged in, every port's
  std::vector<std::shared_ptr<Programmer>> parts_;
  std::jthread thread_;  // last: starts once the rest is made
};

}  // namespace sim
