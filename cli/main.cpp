// dorvane-cli: the dialog's operations for scripts and production lines, without a window.
#include <algorithm>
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

#include "cli/captured_text.h"
#include "cli/device_list.h"
#include "cli/exit_status.h"
#include "cli/file_roles.h"
#include "cli/json_events.h"
#include "cli/operation.h"
#include "cli/options.h"
#include "cli/progress_display.h"
#include "sim/options/simulation.h"
#include "cli/stop_signals.h"
#include "cli/station_output.h"
#include "cli/store_commands.h"
#include "dialog/id_parsing.h"

namespace {

int BadUsage(const std::string& error, FILE* err) {
  std::fprintf(err, "dorvane-cli: %s\nTry 'dorvane-cli --help'\n", error.c_str());
  return cli::kExitUsage;
}

// `list` has no dialog: the simulated programmer answers to the typed IDs, else its defaults.
int RunList(const cli::Options& options,
            const std::optional<sim::ProgrammerSettings>& simulated, cli::JsonEvents& events,
            FILE* out, FILE* err) {
  std::unique_ptr<sim::Simulation> simulation;
  if (simulated) {
    sim::ProgrammerSettings settings = *simulated;
    if (options.vendorId) settings.vendorId = ParseUsbId(options.vendorId->c_str());
    if (options.productId) settings.productId = ParseUsbId(options.productId->c_str());
    simulation = sim::MakeSimulation(settings, options.simulation);
  }
  const std::vector<cli::DeviceInfo> devices = cli::Devices();
  cli::PrintDevices(devices, out);
  for (const cli::DeviceInfo& device : devices) events.Device(device);
  int status = cli::kExitCompleted;
  if (simulation && options.simulation.dumpFile &&
      !simulation->Dump(*options.simulation.dumpFile, options.simulation.format)) {
    std::fprintf(err, "dorvane-cli: cannot write the --sim-dump file '%s'\n",
                 options.simulation.dumpFile->c_str());
    status = cli::kExitFile;
  }
  return status;
}

// Under --json the events alone go to standard output; every text the run prints goes to
// standard error in the same words, and is kept for the end event's reason.
struct TextOutput {
  explicit TextOutput(bool json) {
    if (!json) return;
    result = std::make_unique<cli::CapturedText>(stderr);
    notes = std::make_unique<cli::CapturedText>(stderr);
  }
  FILE* Out() const { return result ? result->Stream() : stdout; }
  FILE* Err() const { return notes ? notes->Stream() : stderr; }
  std::string Reason(int status) const {
    return result ? cli::EndReason(status, result->Lines(), notes->Lines()) : std::string();
  }

  std::unique_ptr<cli::CapturedText> result;
  std::unique_ptr<cli::CapturedText> notes;
};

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
      // A script that asked for events learns of the refusal as one.
      if (std::find(arguments.begin(), arguments.end(), "--json") != arguments.end()) {
        cli::JsonEvents(stdout).End(cli::kExitUsage, parsed.error);
      }
      return BadUsage(parsed.error, stderr);
    case cli::ParseOutcome::Run:
      break;
  }
  const cli::Options& options = parsed.options;
  if (options.operation == cli::Operation::Records ||
      options.operation == cli::Operation::Serials) {
    return cli::RunStoreCommand(options, stdout, stderr);
  }
  cli::JsonEvents events = options.json ? cli::JsonEvents(stdout) : cli::JsonEvents();
  const TextOutput text(options.json);
  FILE* const out = text.Out();
  FILE* const err = text.Err();

  // A seed file that cannot be used is refused before anything runs.
  std::optional<sim::ProgrammerSettings> simulated;
  if (options.simulation.enabled) {
    std::string error;
    simulated = sim::SimulatedProgrammerSettings(options.simulation, error);
    if (!simulated) {
      events.End(cli::kExitUsage, error);
      return BadUsage(error, err);
    }
  }

  if (options.operation == cli::Operation::List) return RunList(options, simulated, events, out, err);
  // The station's events go straight to standard output, its parts' lines to standard error.
  if (options.loop || options.all) {
    // Refused before the station starts, not part after part.
    if (const int refused = cli::CheckRecordsFile(options, cli::OptionFiles(options), err);
        refused != 0) {
      events.End(refused, text.Reason(refused));
      return refused;
    }
    return options.json ? cli::RunStation(options, simulated, stdout, stderr)
                        : cli::RunStation(options, simulated, out, err);
  }

  // A log file gains nothing from a hundred lines of percentages a pass.
  const auto style = options.quiet      ? cli::ProgressDisplay::Style::Quiet
                     : isatty(2) != 0   ? cli::ProgressDisplay::Style::Bar
                     : options.progress ? cli::ProgressDisplay::Style::Lines
                                        : cli::ProgressDisplay::Style::Quiet;
  cli::ProgressDisplay progress(stderr, style);
  progress.SetListener([&events](const std::string& pass, const std::string& caption) {
    events.Progress(pass, caption);
  });
  int status = cli::RunOperation(options, simulated, progress, events, out, err);
  // Whatever could not be printed, the run did not end as it should have.
  if (status == cli::kExitCompleted && cli::StopWhenOutputClosed()) {
    std::fprintf(err, "dorvane-cli: stopped: standard output was closed\n");
    status = cli::kExitStopped;
  }
  events.End(status, text.Reason(status));
  return status;
}
