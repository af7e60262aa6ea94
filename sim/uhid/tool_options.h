// dorvane-sim's command line: the simulated programmer's options (the table dorvane-cli takes
// them from too) and the IDs it answers to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/options/simulation_options.h"

namespace sim::uhid {

struct ToolOptions {
  SimulationOptions simulation;
  std::uint16_t vendorId = 0x1209;  // the simulated programmer's own defaults
  std::uint16_t productId = 0x0001;
  std::string port;  // the physical path the device announces; empty: one of its own
};

enum class ToolParseOutcome { Run, Help, Version, Error };

struct ToolParseResult {
  ToolParseOutcome outcome = ToolParseOutcome::Error;
  ToolOptions options;
  std::string error;  // for Error: what was wrong, naming the option
};

// `arguments` without the program name.
ToolParseResult ParseToolCommandLine(const std::vector<std::string>& arguments);

const char* ToolUsageText();
inline constexpr const char* kToolVersionText = "dorvane-sim " DORVANE_VERSION;

}  // namespace sim::uhid
