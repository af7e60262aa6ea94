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

#include "cli/device_lines.h"
#include "engine/device_list.h"
#include "engine/exit_status.h"
#include "engine/file_roles.h"
#include "cli/json_events.h"
#include "cli/text_output.h"
#include "engine/operation.h"
#include "job/options.h"
#include "cli/progress_display.h"
#include "sim/options/simulation.h"
#include "engine/stop_signals.h"
#include "cli/station_output.h"
#include "cli/store_commands.h"
#include "dialog/id_parsing.h"

namespace {

int BadUsage(const std::string& error, FILE* err) {
  std::fprintf(err, "dorvane-cli: %s\nTry 'dorvane-cli --help'\n", error.c_str());
  return engine::kExitUsage;
}

// `list` has no dialog: the simulated programmer answers to the typed IDs, else its defaults.
int RunList(const job::Options& options,
            const std::optional<sim::ProgrammerSettings>& simulated, cli::JsonEvents& events,
            cli::TextOutput& text, FILE* out) {
  std::unique_ptr<sim::Simulation> simulation;
  if (simulated) {
    sim::ProgrammerSettings settings = *simulated;
    if (options.vendorId) settings.vendorId = ParseUsbId(options.vendorId->c_str());
    if (options.productId) settings.productId = ParseUsbId(options.productId->c_str());
    simulation = sim::MakeSimulation(settings, options.simulation);
  }
  const std::vector<engine::DeviceInfo> devices = engine::Devices();
  cli::PrintDevices(devices, out);
  for (const engine::DeviceInfo& device : devices) events.Device(device);
  int status = engine::kExitCompleted;
  if (simulation && options.simulation.dumpFile &&
      !simulation->Dump(*options.simulation.dumpFile, options.simulation.format)) {
    text.Note("cannot write the --sim-dump file '" + *options.simulation.dumpFile + "'");
    status = engine::kExitFile;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  engine::InstallStopSignals();

  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const job::ParseResult parsed = job::ParseCommandLine(arguments);
  switch (parsed.outcome) {
    case job::ParseOutcome::Help:
      std::fputs(job::UsageText(), stdout);
      return engine::kExitCompleted;
    case job::ParseOutcome::Version:
      std::printf("%s\n", job::kVersionText);
      return engine::kExitCompleted;
    case job::ParseOutcome::Error:
      // A script that asked for events learns of the refusal as one.
      if (std::find(arguments.begin(), arguments.end(), "--json") != arguments.end()) {
        cli::JsonEvents(stdout).End(engine::kExitUsage, parsed.error);
      }
      return BadUsage(parsed.error, stderr);
    case job::ParseOutcome::Run:
      break;
  }
  const job::Options& options = parsed.options;
  if (options.operation == job::Operation::Records ||
      options.operation == job::Operation::Serials) {
    return cli::RunStoreCommand(options, stdout, stderr);
  }
  cli::JsonEvents events = options.json ? cli::JsonEvents(stdout) : cli::JsonEvents();
  // A log file gains nothing from a hundred lines of percentages a pass.
  const auto style = options.quiet      ? cli::ProgressDisplay::Style::Quiet
                     : isatty(2) != 0   ? cli::ProgressDisplay::Style::Bar
                     : options.progress ? cli::ProgressDisplay::Style::Lines
                                        : cli::ProgressDisplay::Style::Quiet;
  cli::ProgressDisplay progress(stderr, style);
  // Under --json the events alone go to standard output; every text goes to standard error.
  cli::TextOutput text(progress, events, stdout, stderr);
  FILE* const out = options.json ? stderr : stdout;

  // A seed file that cannot be used is refused before anything runs.
  std::optional<sim::ProgrammerSettings> simulated;
  if (options.simulation.enabled) {
    std::string error;
    simulated = sim::SimulatedProgrammerSettings(options.simulation, error);
    if (!simulated) {
      events.End(engine::kExitUsage, error);
      return BadUsage(error, stderr);
    }
  }

  if (options.operation == job::Operation::List) {
    return RunList(options, simulated, events, text, out);
  }
  if (options.loop || options.all) {
    // Refused before the station starts, not part after part.
    engine::OperationReport refusal;
    engine::RunOutput notes(text, refusal);
    if (const int refused = engine::CheckRecordsFile(options, engine::OptionFiles(options), notes);
        refused != 0) {
      refusal.status = refused;
      events.End(refusal);
      return refused;
    }
    return cli::RunStation(options, simulated);
  }

  engine::OperationReport report = engine::RunOperation(options, options, simulated, text);
  progress.EndLine();
  // Whatever could not be printed, the run did not end as it should have.
  if (report.status == engine::kExitCompleted && engine::StopWhenOutputClosed()) {
    engine::RunOutput(text, report).Failure("stopped: standard output was closed");
    report.status = engine::kExitStopped;
  }
  events.End(report);
  return report.status;
}
