// The simulated programmer's options: one table for every program that takes them
// (dorvane-cli, the desktop dialog's --simulate and dorvane-sim), with what differs between
// those programs given as rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/image_format.h"

namespace sim {

// Settings for the simulated programmer; any of them asks for it.
struct SimulationOptions {
  bool enabled = false;
  std::uint8_t fill = 0xFF;
  std::optional<std::string> seedFile;
  unsigned chunk = 16;
  unsigned reportBytes = 64;  // input and output reports, without the report-ID byte
  unsigned reportDelayMs = 0;
  unsigned writeDelayMs = 0;
  bool silent = false;
  bool writeProtected = false;
  std::optional<unsigned> unplugAfterReports;
  std::optional<std::string> dumpFile;
  unsigned count = 1;  // programmers of the same IDs, at sim:0, sim:1, ...
  // Parts plugged in one after another on each programmer's port (0: the programmers stay);
  // each is unplugged once its pass has ended and the next plugged in after plugMs.
  unsigned parts = 0;
  unsigned plugMs = 50;
  unsigned faultEvery = 0;  // the fault options apply to every Nth part plugged only
  std::optional<ImageFormat> format;  // of the seed and dump files; none: by their names
};

// What differs between the programs that take the options.
struct SimulationOptionRules {
  // The fewest reports --sim-unplug-after takes: in-process the link may fail at once (0); a
  // device that must first appear in the kernel needs at least one.
  unsigned firstUnplugReport = 0;
  // Why --sim-count is refused, for a program that presents one programmer; none: taken.
  const char* countRefused = nullptr;
  // Why --sim-parts, --sim-plug-ms and --sim-fault-every are refused; none: taken.
  const char* partsRefused = nullptr;
};

struct SimulationOption {
  const char* name;
  bool takesValue;
  bool asksForSimulation;  // --format names the files' format and asks for nothing
  // Fills in the option; returns the error text, empty when the value was taken.
  std::string (*apply)(SimulationOptions& options, const std::string& value,
                       const SimulationOptionRules& rules);
};

// The option of that name ("--sim-chunk"), or none.
const SimulationOption* FindSimulationOption(const std::string& name);

// The value of the option at arguments[i], from "--name=VALUE" or the next word (then i moves
// on to it); the error text when it is missing or not wanted.
std::string TakeOptionValue(const std::vector<std::string>& arguments, std::size_t& i,
                            bool takesValue, std::string& value);

// "--name needs WANTED, not 'VALUE'".
std::string Malformed(const char* option, const std::string& value, const char* wanted);

// The error of options that do not fit together, empty when they do.
std::string CheckSimulationOptions(const SimulationOptions& options);

// Takes the simulation options (and --format, which their files follow) out of `arguments`, for
// a program whose other words mean something else (the desktop dialog's --simulate); the words
// that are not ours go to `rest`. Returns the error, empty when every option was taken.
std::string TakeSimulationOptions(const std::vector<std::string>& arguments,
                                  SimulationOptions& simulation, std::vector<std::string>& rest);

}  // namespace sim
