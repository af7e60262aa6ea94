// The simulated programmer as the command line's options describe it, plugged in as the only
// HID interface present for as long as the object lives.
#pragma once

#include <optional>
#include <string>

#include "cli/options.h"
#include "platform/hid/provider.h"
#include "sim/bus.h"
#include "sim/programmer.h"

namespace cli {

// The programmer's settings from the options, its seed read from the image file. Without a
// value, `error` says why the seed file cannot be used. The IDs are left for the caller.
std::optional<sim::ProgrammerSettings> SimulatedProgrammerSettings(
    const SimulationOptions& options, std::string& error);

class Simulation {
 public:
  explicit Simulation(const sim::ProgrammerSettings& settings);
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  // Writes the EEPROM's 2048 bytes as an image file; false when the file cannot be written.
  bool Dump(const std::string& path) const;

 private:
  sim::Programmer programmer_;  // outlives the bus that serves it
  sim::SimulatedBus bus_;
  platform::hid::ScopedProviderRegistration registration_;
};

}  // namespace cli
