#include "engine/station_loop.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/format.h"
#include "engine/device_list.h"
#include "engine/device_ports.h"
#include "engine/exit_status.h"
#include "engine/failure_report.h"
#include "engine/image_io.h"
#include "engine/part_guards.h"
#include "engine/part_log.h"
#include "engine/part_station.h"
#include "engine/operation.h"
#include "engine/plug_wait.h"
#include "engine/session.h"
#include "engine/station_shift.h"
#include "engine/stop_signals.h"
#include "dialog/dialog_template.h"
#include "dialog/id_parsing.h"
#include "files/transfer_log.h"
#include "platform/hid/provider.h"
#include "sim/options/simulation.h"
#include "station/record_format.h"

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;

// A part's events: its progress becomes the station's, under the station's mutex; its lines
// are kept in its report.
class PartEvents final : public RunEvents {
 public:
  PartEvents(const std::string& port, std::mutex& mutex, StationEvents& events)
      : port_(port), mutex_(mutex), events_(events) {}
  void Progress(Pass pass, int percent) override {
    std::lock_guard lock(mutex_);
    events_.Programming(port_, PhaseOf(pass, percent), percent);
  }

 private:
  const std::string& port_;
  std::mutex& mutex_;
  StationEvents& events_;
};

struct Ids {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
};

// The IDs the dialog's boxes would hold once the options are typed over its saved settings.
Ids IdsInUse(const job::Options& options) {
  const UsbIds saved = CDorvaneDlg::SavedUsbIds();
  return Ids{options.vendorId ? ParseUsbId(options.vendorId->c_str()) : saved.vendor,
             options.productId ? ParseUsbId(options.productId->c_str()) : saved.product};
}

// A part counted as the store counts its record.
void CountInShift(station::Shift& shift, const station::PartRecord& record) {
  switch (station::ShiftCountOf(record)) {
    case station::ShiftCount::Passed:
      ++shift.passed;
      break;
    case station::ShiftCount::Failed:
      ++shift.failed;
      break;
    case station::ShiftCount::Stopped:
      ++shift.stopped;
      break;
    case station::ShiftCount::None:
      break;
  }
}

// The station's state shared by its port threads.
class Station {
 public:
  Station(const job::Options& options, Ids ids, bool simulated, StationEvents& events)
      : options_(options), ids_(ids), simulated_(simulated), events_(events), began_(Clock::now()) {}

  // One part on `port` at `path`: its result line (loop) or its lines prefixed (all).
  void RunPart(const std::string& port, const std::string& path) {
    // The part's own job: its programmer is the port's, its log its own; the station's plan is
    // not its.
    job::PartJob part = options_;
    part.devicePath = path;
    part.station.newShift = false;  // begun once, before the first part
    // The part's log is written under a name of its own until its verdict names it.
    std::string error;
    const std::string folder = PartLogFolder(options_);
    const std::string temporary = TemporaryPartLog(folder, port, error);
    if (temporary.empty()) {
      Note(port + ": cannot write the part's log in '" + folder + "': " + error);
      part.logFile = PortLogPath(options_.logFile.value_or(TRANSFER_LOG_NAME), port);
    } else {
      part.logFile = temporary;
      part.partLog = job::PartLogName{folder, BasicUtc(station::UtcNow()), port};
    }
    PartEvents partEvents(port, mutex_, events_);
    {
      std::lock_guard lock(mutex_);
      events_.Programming(port, Phase::Starting, 0);
    }
    // A simulated part is pulled once the host lets go of it: held here for the whole part, so
    // one refused before its programmer was opened (an unusable store) is let go too, and the
    // port goes on to the next.
    platform::hid::OpenResult held = platform::hid::OpenResult::NotFound;
    platform::hid::Provider* const parts = simulated_ ? PortProvider() : nullptr;
    const std::unique_ptr<platform::hid::Connection> hold =
        parts != nullptr ? parts->Open(path, true, held) : nullptr;
    const auto started = Clock::now();
    OperationReport report = RunOperation(part, job::StationPlan{}, std::nullopt, partEvents);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const int status = report.status;
    // A part that ended before its programmer was named in its record still took this one.
    if (report.record && report.record->port.empty()) report.record->port = port;
    if (report.record && report.record->programmer.empty()) report.record->programmer = path;
    if (part.partLog) NameTheLog(*part.partLog, temporary, report);
    PartResult result{port, PartEnd::Failed, seconds, std::move(report), {}};
    if (status == kExitCompleted) {
      result.end = PartEnd::Passed;
    } else if (status == kExitStopped && StopSignal() != 0) {
      result.end = PartEnd::Stopped;
    } else if (status == kExitProgrammer && Gone(path)) {
      result.end = PartEnd::Unplugged;
    }
    Tell(result);
  }

  // The part's log takes its name: the one its record names, else one claimed now.
  void NameTheLog(const job::PartLogName& name, const std::string& temporary,
                  const OperationReport& report) {
    std::string error;
    std::string path = report.record ? report.record->logFile : std::string();
    if (path.empty()) {
      path = ClaimPartLogName(name, report.serial, LogVerdict(report.status), error);
    }
    if (!path.empty() && std::rename(temporary.c_str(), path.c_str()) == 0) return;
    if (error.empty()) error = std::strerror(errno);
    Note(name.port + ": the part's log stays '" + temporary + "': cannot name it: " + error);
  }

  // Claims the next part; false once --count parts have been claimed.
  bool Claim() {
    if (!options_.count) return true;
    const unsigned claimed = claimed_.fetch_add(1) + 1;
    // The last part claimed: the other ports take no new one, the parts in progress go on.
    if (claimed >= *options_.count) countReached_.store(true);
    return claimed <= *options_.count;
  }
  bool Finishing() const {
    return countReached_.load() || halted_.load() || FinishSignal() != 0 ||
           StopWhenOutputClosed();
  }

  // Halts the station before its first part, or as a part's run meets a fault of the station.
  void Halt(StationFault fault) {
    std::lock_guard lock(mutex_);
    HaltLocked(std::move(fault));
  }
  std::optional<StationFault> Fault() const {
    std::lock_guard lock(mutex_);
    return fault_;
  }

  // The programmer at `path` is no longer present.
  bool Gone(const std::string& path) const {
    const std::vector<std::string> paths = PathsWithIds(ids_.vendor, ids_.product);
    return std::find(paths.begin(), paths.end(), path) == paths.end();
  }

  void Loop(const std::string& port) {
    const auto never = Clock::time_point::max();
    const auto finishing = [this] { return Finishing(); };
    std::string error;
    while (!Finishing()) {
      {
        std::lock_guard lock(mutex_);
        events_.Waiting(port);
      }
      PortedPath part;
      const auto plugged = [&] {
        const std::vector<PortedPath> found = ProgrammersAt(ids_.vendor, ids_.product, {port});
        if (found.empty()) return false;
        part = found.front();
        return true;
      };
      const WaitEnd arrived = WaitForPlugs(plugged, never, finishing, error);
      if (arrived == WaitEnd::Failed) {
        Note(port + ": cannot wait for the next part: " + error);
        failedToWait_.store(true);
        return;
      }
      if (arrived != WaitEnd::Reached || !Claim()) return;
      RunPart(port, part.path);
      // The part goes out before the next one is taken: a part is never programmed twice. The
      // next may already be in at the same path, which is then another instance.
      const auto pulled = [&] {
        const std::vector<PortedPath> present = ProgrammersAt(ids_.vendor, ids_.product);
        return std::none_of(present.begin(), present.end(), [&](const PortedPath& p) {
          return p.path == part.path && p.instance == part.instance;
        });
      };
      if (WaitForPlugs(pulled, never, finishing, error) != WaitEnd::Reached) return;
    }
  }

  StationCounts Counts() const {
    std::lock_guard lock(mutex_);
    return CountsLocked();
  }
  void Finished() {
    std::lock_guard lock(mutex_);
    events_.Finished(CountsLocked());
  }
  unsigned Failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
  }
  int Worst() const {
    std::lock_guard lock(mutex_);
    return worst_;
  }
  bool FailedToWait() const { return failedToWait_.load(); }
  void SetShift(std::optional<station::Shift> shift) {
    std::lock_guard lock(mutex_);
    shift_ = std::move(shift);
  }

 private:
  StationCounts CountsLocked() const {
    return {passed_, failed_,
            std::chrono::duration<double>(Clock::now() - began_).count() / 3600, stopped_, shift_};
  }

  void HaltLocked(StationFault fault) {
    if (fault_) return;  // the first fault is the station's; the others are its echoes
    fault_ = std::move(fault);
    halted_.store(true);
    events_.Halted(*fault_);
  }

  void Tell(PartResult& result) {
    std::lock_guard lock(mutex_);
    if (result.Status() != kExitCompleted) result.reason = result.report.Reason();
    // A fault of the station is no part's: it is not counted, and no new part starts.
    if (options_.loop && IsStationFault(result.Status())) {
      HaltLocked({result.Status(), result.reason});
      return;
    }
    // The shift as the run began it, each part counted as its record says in the event that
    // tells it: two ports' readings of the store may each hold the other's part already. A
    // reading of another shift (one begun meanwhile) is taken as it is.
    if (const std::optional<station::Shift>& read = result.report.shift;
        read && result.report.record) {
      if (!shift_ || read->started != shift_->started) {
        shift_ = read;
      } else {
        CountInShift(*shift_, *result.report.record);
      }
    }
    if (result.end == PartEnd::Stopped) {
      ++stopped_;
    } else {
      (result.Status() == kExitCompleted ? passed_ : failed_)++;
      worst_ = std::max(worst_, result.Status());
    }
    events_.PartEnded(result, CountsLocked());
  }

  void Note(const std::string& line) {
    std::lock_guard lock(mutex_);
    events_.Note(line);
  }

  const job::Options& options_;
  const Ids ids_;
  const bool simulated_;
  StationEvents& events_;
  const Clock::time_point began_;
  std::atomic<unsigned> claimed_{0};
  std::atomic<bool> countReached_{false};
  std::atomic<bool> failedToWait_{false};
  std::atomic<bool> halted_{false};
  mutable std::mutex mutex_;  // the counts, the fault and the events
  std::optional<StationFault> fault_;
  unsigned passed_ = 0;
  unsigned failed_ = 0;
  unsigned stopped_ = 0;
  int worst_ = kExitCompleted;
  std::optional<station::Shift> shift_;
};

// A port's thread carries the port's name (its last 15 characters, where sockets differ), and
// the threads of its passes inherit it: ps and top show what each port runs.
void NamePortThread(const std::string& port) {
  constexpr std::size_t kLongest = 15;
  const std::string name = port.size() > kLongest ? port.substr(port.size() - kLongest) : port;
  pthread_setname_np(pthread_self(), name.c_str());
}

// Before the first part: the new shift --new-shift asks for, told, and the shift the station
// goes on with. 0, or the status that halted the station.
int BeginShift(const job::Options& options, Station& station, StationEvents& events) {
  if (options.station.newShift && options.station.InUse()) {
    std::string line;
    if (const int refused = StartNewShift(options, line); refused != 0) {
      station.Halt({refused, line});
      return refused;
    }
    events.Note(line);
  }
  station.SetShift(ShiftOfTheRun(options));
  return 0;
}

// The ports of simulated parts, which come and go: sim-0, sim-1, ...; none without parts.
std::vector<std::string> SimulatedPorts(const job::Options& options, bool simulated) {
  std::vector<std::string> ports;
  if (!simulated || options.simulation.parts == 0) return ports;
  for (unsigned i = 0; i < options.simulation.count; ++i) {
    ports.push_back("sim-" + std::to_string(i));
  }
  return ports;
}

// The ports the station works on: --port's, else the simulated ones, else those present now.
std::vector<std::string> StationPorts(const job::Options& options, Ids ids, bool simulated,
                                      bool& unnamed) {
  if (!options.ports.empty()) return options.ports;
  std::vector<std::string> ports = SimulatedPorts(options, simulated);
  if (!ports.empty()) return ports;
  for (const PortedPath& found : ProgrammersAt(ids.vendor, ids.product)) {
    if (found.port.empty()) {
      unnamed = true;
      continue;
    }
    if (std::find(ports.begin(), ports.end(), found.port) == ports.end()) {
      ports.push_back(found.port);
    }
  }
  return ports;
}

}  // namespace

std::optional<StationFault> FaultOfTheJob(const job::Options& options) {
  if (!options.jobRefusal.empty()) {
    return StationFault{kExitRefused, RefusalLine(options.jobRefusal)};
  }
  const std::string folder = PartLogFolder(options);
  if (const std::string error = MakePartLogFolder(folder); !error.empty()) {
    return StationFault{kExitFile,
                        "cannot make the folder of the parts' logs '" + folder + "': " + error};
  }
  return std::nullopt;
}

std::optional<StationFault> FaultBeforeTheFirstPart(const job::Options& options) {
  if (std::optional<StationFault> fault = FaultOfTheJob(options)) return fault;
  RunEvents unshown;
  OperationReport report;
  RunOutput told(unshown, report);
  const bool writes =
      options.operation == job::Operation::Write || options.operation == job::Operation::Program;
  // Without --file the dialog's saved file is the image: the first part finds out.
  if (options.file && (writes || options.operation == job::Operation::Verify)) {
    Outcome failure = Outcome::None;
    const std::optional<LoadedImage> image =
        LoadImage(*options.file, options.format, options.offset.value_or(0), told, failure);
    if (!image) {
      report.status = StatusOf(failure, false);
      return StationFault{report.status, report.Reason()};
    }
    const std::string refusal =
        writes ? RefusalBeforeWriting(options, image->bytes.data(), image->range,
                                      image->named.data())
               : std::string();
    if (!refusal.empty()) return StationFault{kExitRefused, RefusalLine(refusal)};
  }
  if (options.station.InUse()) {
    PartStation store(options);
    if (const int refused = store.Open(told); refused != 0) {
      report.status = refused;
      return StationFault{refused, report.Reason()};
    }
  }
  return std::nullopt;
}

bool IsStationFault(int status) {
  return status == kExitUsage || status == kExitFile || status == kExitRefused;
}

std::string PortLogPath(const std::string& log, const std::string& port) {
  std::string name = port;
  for (char& c : name) {
    if (c == '/' || c == '\\' || c == ':' || c <= ' ') c = '_';
  }
  const std::size_t slash = log.find_last_of('/');
  const std::size_t dot = log.find_last_of('.');
  const bool hasExtension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::size_t at = hasExtension ? dot : log.size();
  return log.substr(0, at) + "-" + name + log.substr(at);
}

int RunStation(const job::Options& options, const std::optional<sim::ProgrammerSettings>& simulated,
               StationEvents& events) {
  const Ids ids = IdsInUse(options);
  std::unique_ptr<sim::Simulation> simulation;
  if (simulated) {
    sim::ProgrammerSettings settings = *simulated;
    settings.vendorId = ids.vendor;
    settings.productId = ids.product;
    simulation = sim::MakeSimulation(settings, options.simulation);
  }
  if (options.loop) FinishOnFirstSignal();
  Station station(options, ids, simulated.has_value(), events);

  std::vector<std::thread> threads;
  if (options.all) {
    if (options.wait) {
      // Until every port named (or simulated) has a programmer; without names, until one does.
      const std::vector<std::string> named =
          !options.ports.empty() ? options.ports : SimulatedPorts(options, simulated.has_value());
      const auto ready = [&] {
        const std::vector<PortedPath> found = ProgrammersAt(ids.vendor, ids.product, named);
        if (named.empty()) return !found.empty();
        return std::all_of(named.begin(), named.end(), [&](const std::string& port) {
          return std::any_of(found.begin(), found.end(),
                             [&](const PortedPath& p) { return p.port == port; });
        });
      };
      const auto deadline =
          options.timeoutSeconds
              ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(*options.timeoutSeconds))
              : Clock::time_point::max();
      std::string error;
      const WaitEnd end = WaitForPlugs(ready, deadline, [] { return StopSignalled(); }, error);
      if (end == WaitEnd::Failed) {
        events.Note(base::Format("cannot wait for the programmers: %s", error.c_str()));
        return kExitProgrammer;
      }
      if (end != WaitEnd::Reached) {
        events.Note(base::Format("%s: the programmers were not all plugged in",
                     StopLine(options).c_str()));
        return kExitStopped;
      }
    }
    if (const std::optional<StationFault> fault = FaultOfTheJob(options)) {
      events.Note(fault->reason);
      return fault->status;
    }
    const std::vector<PortedPath> present =
        ProgrammersAt(ids.vendor, ids.product, options.ports);
    if (present.empty()) {
      events.Note(base::Format("no programmer %04X:%04X is present", ids.vendor,
                   ids.product));
      return kExitProgrammer;
    }
    if (const int refused = BeginShift(options, station, events); refused != 0) return refused;
    for (const PortedPath& found : present) {
      const std::string port = found.port.empty() ? found.path : found.port;
      threads.emplace_back([&station, port, path = found.path] {
        NamePortThread(port);
        station.RunPart(port, path);
      });
    }
    for (std::thread& thread : threads) thread.join();
    return station.Worst();
  }

  bool unnamed = false;
  const std::vector<std::string> ports =
      StationPorts(options, ids, simulated.has_value(), unnamed);
  if (ports.empty()) {
    events.Note(base::Format("no programmer %04X:%04X with a port is present%s; name the ports with --port",
                 ids.vendor, ids.product, unnamed ? " (those present have none)" : ""));
    return kExitProgrammer;
  }
  // A station that could not program its first part never waits for one.
  if (std::optional<StationFault> fault = FaultBeforeTheFirstPart(options)) {
    station.Halt(std::move(*fault));
    return station.Fault()->status;
  }
  if (const int refused = BeginShift(options, station, events); refused != 0) return refused;
  events.Note(base::Format("a station on the port%s %s; Ctrl-C or SIGTERM ends it after the parts in progress",
               ports.size() > 1 ? "s" : "", PortList(ports).c_str()));
  events.Ports(ports);
  for (const std::string& port : ports) {
    threads.emplace_back([&station, port] {
      NamePortThread(port);
      station.Loop(port);
    });
  }
  for (std::thread& thread : threads) thread.join();
  station.Finished();
  if (const std::optional<StationFault> fault = station.Fault()) return fault->status;
  if (FinishSignal() != 0) {
    events.Note(base::Format("%s after the parts in progress", StopLine(options).c_str()));
    return kExitStopped;
  }
  if (station.FailedToWait()) return kExitProgrammer;
  return station.Failed() == 0 ? kExitCompleted : kExitFailed;
}

}  // namespace engine
