// dorvane-cli: the dialog's operations for scripts and production lines, without a window.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

#include "cli/device_list.h"
#include "cli/exit_status.h"
#include "cli/operation.h"
#include "cli/options.h"
#include "cli/progress_display.h"
#include "sim/options/simulation.h"
#include "cli/stop_signals.h"
#include "dialog/id_parsing.h"
#include "files/same_file.h"

namespace {

int BadUsage(const std::string& error) {
  std::fprintf(stderr, "dorvane-cli: %s\n\n%s", error.c_str(), cli::UsageText());
  return cli::kExitUsage;
}

// `list` has no dialog: the simulated programmer answers to the typed IDs, else its defaults.
int RunList(const cli::Options& options,
            const std::optional<sim::ProgrammerSettings>& simulated) {
  std::unique_ptr<sim::Simulation> simulation;
  if (simulated) {
    sim::ProgrammerSettings settings = *simulated;
    if (options.vendorId) settings.vendorId = ParseUsbId(options.vendorId->c_str());
    if (options.productId) settings.productId = ParseUsbId(options.productId->c_str());
    simulation = std::make_unique<sim::Simulation>(settings, options.simulation.count);
  }
  int status = cli::ListDevices(stdout);
  if (simulation && options.simulation.dumpFile &&
      !simulation->Dump(*options.simulation.dumpFile, options.simulation.format)) {
    std::fprintf(stderr, "dorvane-cli: cannot write the --sim-dump file '%s'\n",
                 options.simulation.dumpFile->c_str());
    status = cli::kExitFailed;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  cli::InstallStopSignals();

  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const cli::ParseResult parsed = cli::ParseCommandLine(arguments);
  switch (parsed.outcome) {
    case cli::ParseOutcome::Help:
      std::fputs(cli::UsageText(), stdout);
      return cli::kExitCompleted;
    case cli::ParseOutcome::Version:
      std::printf("%s\n", cli::kVersionText);
      return cli::kExitCompleted;
    case cli::ParseOutcome::Error:
      return BadUsage(parsed.error);
    case cli::ParseOutcome::Run:
      break;
  }
  const cli::Options& options = parsed.options;
  // The log is rewritten by every operation; a read-back written over it would be lost.
  if (options.readbackFile && NamesSameFile(*options.readbackFile, "HidLog.txt")) {
    return BadUsage("--readback cannot be the transfer log HidLog.txt");
  }

  // A seed file that cannot be used is refused before anything runs.
  std::optional<sim::ProgrammerSettings> simulated;
  if (options.simulation.enabled) {
    std::string error;
    simulated = sim::SimulatedProgrammerSettings(options.simulation, error);
    if (!simulated) return BadUsage(error);
  }

  if (options.operation == cli::Operation::List) return RunList(options, simulated);

  const auto style = options.quiet           ? cli::ProgressDisplay::Style::Quiet
                     : isatty(2) != 0 ? cli::ProgressDisplay::Style::Bar
                                             : cli::ProgressDisplay::Style::Lines;
  cli::ProgressDisplay progress(stderr, style);
  return cli::RunOperation(options, simulated, progress, stdout, stderr);
}
