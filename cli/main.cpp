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
#include "cli/store_commands.h"
#include "dialog/id_parsing.h"

namespace {

int BadUsage(const std::string& error) {
  std::fprintf(stderr, "dorvane-cli: %s\nTry 'dorvane-cli --help'\n", error.c_str());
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
    status = cli::kExitFile;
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
  if (options.operation == cli::Operation::Records || options.operation == cli::Operation::Serials) {
    return cli::RunStoreCommand(options, stdout, stderr);
  }

  // A seed file that cannot be used is refused before anything runs.
  std::optional<sim::ProgrammerSettings> simulated;
  if (options.simulation.enabled) {
    std::string error;
    simulated = sim::SimulatedProgrammerSettings(options.simulation, error);
    if (!simulated) return BadUsage(error);
  }

  if (options.operation == cli::Operation::List) return RunList(options, simulated);

  // A log file gains nothing from a hundred lines of percentages a pass.
  const auto style = options.quiet      ? cli::ProgressDisplay::Style::Quiet
                     : isatty(2) != 0   ? cli::ProgressDisplay::Style::Bar
                     : options.progress ? cli::ProgressDisplay::Style::Lines
                                        : cli::ProgressDisplay::Style::Quiet;
  cli::ProgressDisplay progress(stderr, style);
  int status = cli::RunOperation(options, simulated, progress, stdout, stderr);
  // Whatever could not be printed, the run did not end as it should have.
  if (status == cli::kExitCompleted && cli::StopWhenOutputClosed()) {
    std::fprintf(stderr, "dorvane-cli: stopped: standard output was closed\n");
    status = cli::kExitStopped;
  }
  return status;
}
