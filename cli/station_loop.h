// --loop and --all: the operation on every port of a fixture at once, each port in a thread of
// its own with its own dialog, log and store handle, so one port's failure, unplug or stop
// never touches another's pass. What happens is told as events; the command line prints them
// as lines or JSON, the station window shows them as tiles.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "sim/programmer.h"

namespace cli {

// How a part's pass ended: unplugged when the programmer went during the pass.
enum class PartEnd { Passed, Failed, Unplugged };

struct PartResult {
  std::string port;
  PartEnd end = PartEnd::Failed;
  int status = 0;
  std::string serial;  // the serial number written, empty when the part has none
  double seconds = 0;
  std::string reason;  // in the words the command line prints; empty for a pass
  // What the part's run printed, meant for standard output and for standard error.
  std::vector<std::string> outLines;
  std::vector<std::string> errLines;
};

struct StationCounts {
  unsigned passed = 0;
  unsigned failed = 0;  // unplugged parts among them
  double hours = 0;     // since the station began

  unsigned Parts() const { return passed + failed; }
  double YieldPercent() const { return Parts() == 0 ? 0.0 : 100.0 * passed / Parts(); }
  double PartsPerHour() const { return hours > 0 ? Parts() / hours : 0.0; }
};

// Told from the ports' threads, one event at a time, in the order they happened.
class StationEvents {
 public:
  virtual ~StationEvents() = default;
  // The station's ports, once, before any other event (--loop only).
  virtual void Ports(const std::vector<std::string>& ports) { (void)ports; }
  virtual void Waiting(const std::string& port) { (void)port; }
  // A part's pass runs: `phase` ("writing", "reading back", ...), `percent` 0 to 100.
  virtual void Programming(const std::string& port, const std::string& phase, int percent) {
    (void)port, (void)phase, (void)percent;
  }
  virtual void PartEnded(const PartResult& part, const StationCounts& counts) = 0;
  // The station's end (--loop only), before the note of what stopped it.
  virtual void Finished(const StationCounts& counts) { (void)counts; }
};

// --loop: on each port, part after part: wait for a device, run the operation, tell its end,
// wait for it to be pulled. Ends after --count parts in all (status 0, or 1 when a part failed)
// or on a stop signal or RequestFinish after the parts in progress (status 3).
// --all: the operation once on every programmer present; the worst status of them.
// Notes (the ports, what stopped it) go to `err`.
int RunStation(const Options& options, const std::optional<sim::ProgrammerSettings>& simulated,
               StationEvents& events, FILE* err);

// The command line's station: result lines and the summary on `out` (JSON Lines with --json).
int RunStation(const Options& options, const std::optional<sim::ProgrammerSettings>& simulated,
               FILE* out, FILE* err);

// The words for a part's progress, from what the display calls its pass and the percent: a
// program pass writes up to 50 % and reads back from there.
std::string PhaseOf(const std::string& pass, int percent);

// The log of one port: the port's name before the extension (HidLog-sim-1.txt), so ports never
// share one; characters a file name cannot hold become '_'.
std::string PortLogPath(const std::string& log, const std::string& port);

}  // namespace cli
