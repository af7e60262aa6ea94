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
#include "sim/part_plan.h"
#include "sim/programmer.h"

namespace sim {

class PartPlugger {
 public:
  // Feeds the ports `ports` of `bus` (which must outlive the plugger).
  PartPlugger(SimulatedBus& bus, std::vector<std::string> ports, const ProgrammerSettings& good,
              const ProgrammerSettings& faulty, PartPlan plan);
  // The faulty parts take `faults` in turn, the first one first (at least one).
  PartPlugger(SimulatedBus& bus, std::vector<std::string> ports, const ProgrammerSettings& good,
              std::vector<ProgrammerSettings> faults, PartPlan plan);
  ~PartPlugger();  // pulls nothing more, plugs nothing more
  PartPlugger(const PartPlugger&) = delete;
  PartPlugger& operator=(const PartPlugger&) = delete;

  // The parts in the ports now, in the ports' order; a part pulled is let go, so a long run
  // holds no more than one part a port.
  std::vector<std::shared_ptr<Programmer>> Parts() const;
  // The parts plugged in so far, every port's.
  unsigned Plugged() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Port {
    std::string name;
    unsigned plugged = 0;
    std::string path;                  // of the part in it; empty when none
    std::shared_ptr<Programmer> part;  // the part in it
    Clock::time_point nextPlug;        // when the next part goes in
    bool released = false;             // the host let go of the part in it
  };

  void Run(std::stop_token stop);
  void Plug(std::size_t port);
  void Released(std::size_t port);
  void Pull(Port& port, Clock::time_point now);

  SimulatedBus& bus_;
  const ProgrammerSettings good_;
  const std::vector<ProgrammerSettings> faults_;
  const PartPlan plan_;
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::vector<Port> ports_;
  unsigned plugged_ = 0;  // parts plugged in, every port's
  unsigned faulty_ = 0;   // faulty parts plugged in
  std::jthread thread_;  // last: starts once the rest is made
};

}  // namespace sim
