// The simulated programmer as the simulation options describe it, plugged in as the only HID
// interface present for as long as the object lives.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/image_format.h"
#include "platform/hid/provider.h"
#include "sim/bus.h"
#include "sim/part_plugger.h"
#include "sim/options/simulation_options.h"
#include "sim/programmer.h"

namespace sim {

// The programmer's settings from the options, its seed read from the image file. Without a
// value, `error` says why the seed file cannot be used. The IDs are left for the caller.
std::optional<ProgrammerSettings> SimulatedProgrammerSettings(
    const SimulationOptions& options, std::string& error);

// Writes an EEPROM's 2048 bytes as an image file through the safe replacement, in `format` or
// the one its name says. False when it cannot be written.
bool DumpEeprom(const std::string& path, std::optional<ImageFormat> format,
                const EepromImage& contents);

// `count` programmers with the same settings, at the paths sim:0, sim:1, ... and the ports
// sim-0, sim-1, ...
class Simulation {
 public:
  explicit Simulation(const ProgrammerSettings& settings, unsigned count = 1);
  // With `plan`: no programmer stays; parts are plugged into the ports sim-0, sim-1, ... one
  // after another, every Nth part plugged with `settings`' faults (every part without N).
  Simulation(const ProgrammerSettings& settings, unsigned count, PartPlan plan);
  ~Simulation();
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  // Writes the EEPROM's 2048 bytes as an image file, in `format` or the one its name says; with
  // several programmers one file each, numbered before the extension (dump-0.txt, dump-1.txt).
  // False when a file cannot be written.
  bool Dump(const std::string& path, std::optional<ImageFormat> format = std::nullopt) const;
  // The files Dump writes for `path`.
  std::vector<std::string> DumpFileNames(const std::string& path) const;

 private:
  std::vector<std::unique_ptr<Programmer>> programmers_;  // outlive the bus that serves them
  SimulatedBus bus_;
  platform::hid::ScopedProviderRegistration registration_;
  std::unique_ptr<PartPlugger> plugger_;  // goes first
};

// The part plan the options ask for; empty without --sim-parts.
std::optional<PartPlan> PartPlanOf(const SimulationOptions& options);
// The simulation the options ask for, its programmers with `settings`.
std::unique_ptr<Simulation> MakeSimulation(const ProgrammerSettings& settings,
                                           const SimulationOptions& options);

}  // namespace sim
