// --loop and --all: the operation on every port of a fixture at once, each port in a thread of
// its own with its own dialog, log and store handle, so one port's failure, unplug or stop
// never touches another's pass.
#pragma once

#include <cstdio>
#include <optional>

#include "cli/options.h"
#include "sim/programmer.h"

namespace cli {

// --loop: on each port, part after part: wait for a device, run the operation, print its
// result line, wait for it to be pulled. Ends after --count parts in all (status 0, or 1 when a
// part failed) or on a stop signal after the parts in progress (status 3), with a summary.
// --all: the operation once on every programmer present; the worst status of them.
int RunStation(const Options& options, const std::optional<sim::ProgrammerSettings>& simulated,
               FILE* out, FILE* err);

// The log of one port: the port's name before the extension (HidLog-sim-1.txt), so ports never
// share one; characters a file name cannot hold become '_'.
std::string PortLogPath(const std::string& log, const std::string& port);

}  // namespace cli
