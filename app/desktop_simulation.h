// dorvane --simulate: the dialog against the simulated programmer, for trying it without
// hardware. The simulation options are the command line's and dorvane-sim's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/options/simulation.h"

struct DesktopSimulation {
  sim::SimulationOptions options;
  std::unique_ptr<sim::Simulation> simulation;  // none without simulation options
  std::vector<std::string> rest;                // the words that are not ours, for Qt
};

// Takes the simulation options out of `arguments` and plugs the simulated programmers in,
// answering to the IDs the dialog will show when it opens. Returns the error (a bad option or
// seed file), empty when the program may start.
std::string StartDesktopSimulation(const std::vector<std::string>& arguments,
                                   DesktopSimulation& desktop);

// Writes --sim-dump, if asked for; false when it cannot be written.
bool FinishDesktopSimulation(const DesktopSimulation& desktop);
