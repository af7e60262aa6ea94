// --loop and --all: the operation on every port of a fixture at once, each port in a thread of
// its own with its own dialog, log and store handle, so one port's failure, unplug or stop
// never touches another's pass. What happens is told as events; the command line prints them
// as lines or JSON, the station window shows them as tiles.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/operation_report.h"
#include "engine/run_events.h"
#include "job/options.h"
#include "sim/programmer.h"
#include "store/store.h"

namespace engine {

// How a part's pass ended: unplugged when the programmer went during the pass; stopped when
// the operator or a signal stopped it (not --timeout, which fails a part that does not answer).
enum class PartEnd { Passed, Failed, Unplugged, Stopped };

struct PartResult {
  std::string port;
  PartEnd end = PartEnd::Failed;
  double seconds = 0;
  OperationReport report;  // the part's run: its status, lines, serial, first difference
  std::string reason;      // in the words the run told; empty for a pass

  int Status() const { return report.status; }
};

struct StationCounts {
  unsigned passed = 0;
  unsigned failed = 0;   // unplugged parts among them
  double hours = 0;      // since the station began
  unsigned stopped = 0;  // by the operator or a signal: neither passed nor failed
  // The station's and job's shift in the store, parts of earlier runs among them; none without
  // a store in use.
  std::optional<station::Shift> shift = std::nullopt;

  unsigned Parts() const { return passed + failed + stopped; }
  // Of the parts judged: a stopped part says nothing of the line's quality.
  double YieldPercent() const {
    return passed + failed == 0 ? 0.0 : 100.0 * passed / (passed + failed);
  }
  double PartsPerHour() const { return hours > 0 ? Parts() / hours : 0.0; }
};

// What halts a station: a fault of the station, not of a part (an image or records file that
// cannot be used, a store, pool or serial source that refuses, bad usage). Its status and
// reason, in the words the run told.
struct StationFault {
  int status = 0;
  std::string reason;
};

// Whether a part's run ended on such a fault: it would end every part the same way.
bool IsStationFault(int status);

// What refuses the station's job before it looks at a programmer: a job or image file others
// may change, a folder for the parts' logs that cannot be made.
std::optional<StationFault> FaultOfTheJob(const job::Options& options);

// What would halt the station at its first part, looked at before any part goes in: the job
// (FaultOfTheJob), the image file and the guards over it, the store with its pool, the spool and
// the records file. (A pool that runs out, or a serial command that fails, is met by a part.)
std::optional<StationFault> FaultBeforeTheFirstPart(const job::Options& options);

// Told from the ports' threads, one event at a time, in the order they happened.
class StationEvents {
 public:
  virtual ~StationEvents() = default;
  // The station's ports, once, before any other event (--loop only).
  virtual void Ports(const std::vector<std::string>& ports) { (void)ports; }
  virtual void Waiting(const std::string& port) { (void)port; }
  // A part's pass runs: `percent` 0 to 100.
  virtual void Programming(const std::string& port, Phase phase, int percent) {
    (void)port, (void)phase, (void)percent;
  }
  virtual void PartEnded(const PartResult& part, const StationCounts& counts) = 0;
  // The station's end (--loop only), before the note of what stopped it.
  virtual void Finished(const StationCounts& counts) { (void)counts; }
  // What the station itself tells: its ports, what stopped it, why it cannot go on.
  virtual void Note(const std::string& line) { (void)line; }
  // A fault of the station has halted it: no new part starts, the parts in progress end, and
  // the part that met the fault is not counted. Told once, before Finished.
  virtual void Halted(const StationFault& fault) { (void)fault; }
};

// --loop: on each port, part after part: wait for a device, run the operation, tell its end,
// wait for it to be pulled. Ends after --count parts in all (status 0, or 1 when a part failed)
// or on a stop signal or RequestFinish after the parts in progress (status 3), or halts on a
// fault of the station (its status): the image, the store, the pool and the records file are
// looked at before the first part, and a part's run that ends on such a fault halts it too.
// --all: the operation once on every programmer present; the worst status of them.
int RunStation(const job::Options& options, const std::optional<sim::ProgrammerSettings>& simulated,
               StationEvents& events);

// The log of a port whose part cannot have a file of its own: the port's name before the
// extension (HidLog-sim-1.txt), so ports never share one; characters a file name cannot hold
// become '_'.
std::string PortLogPath(const std::string& log, const std::string& port);

}  // namespace engine
