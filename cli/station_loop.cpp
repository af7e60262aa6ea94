/*
 * Runs a station: programmers on several ports are worked in parallel, one thread each. RunStation
 * reads the vendor and product IDs from a dialog session and starts any simulation. With --all, it
 * programs one part on each programmer present. Otherwise each port's thread loops: it waits for a
 * plug, claims a part, runs it, then waits for the pull. Station holds the shared state: counts
 * and events under one mutex, and atomics for claiming and stopping. Each part runs RunOperation
 * on narrowed options, and its output is captured in memory to be reported through the events.
 */
#include "cli/station_loop.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/device_ports.h"
#include "cli/exit_status.h"
#include "cli/json_events.h"
#include "cli/operation.h"
#include "cli/plug_wait.h"
#include "cli/progress_display.h"
#include "cli/session.h"
#include "cli/stop_signals.h"
#include "dialog/dialog_template.h"
#include "dialog/id_parsing.h"
#include "files/transfer_log.h"
#include "platform/hid/provider.h"
#include "sim/options/simulation.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

// What a run printed, kept to be told in the station's own lines.
class MemoryText {
 public:
  // open_memstream keeps data_ and size_ up to date on each flush or close. A null stream means
  // the text has nowhere to go.
  MemoryText() : stream_(open_memstream(&data_, &size_)) {}
  ~MemoryText() {
    // The stream is closed before the buffer is freed, because it writes to data_ until it is
    // closed.
    if (stream_ != nullptr) std::fclose(stream_);
    std::free(data_);
  }
  MemoryText(const MemoryText&) = delete;
  MemoryText& operator=(const MemoryText&) = delete;

  // Nothing when the stream could not be made: the text is then lost, not misplaced.
  FILE* Stream() { return stream_ != nullptr ? stream_ : nullptr; }
  // Splits on '\n'. A last line without a newline is kept, and a trailing newline adds no empty
  // line: both "a\nb\n" and "a\nb" give {"a", "b"}.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    if (stream_ == nullptr) return lines;
    std::fflush(stream_);
    std::string text(data_, size_);
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return lines;
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  FILE* stream_;
};

struct Ids {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
};

// The IDs the dialog's boxes hold once the options are typed over its saved settings.
std::optional<Ids> IdsInUse(const Options& options, FILE* err) {
  // The simulation is cleared from the copy before the session is opened. The IDs are then read
  // from the vendor and product boxes.
  Options plain = options;
  plain.simulation = {};
  ProgressDisplay quiet(stderr, ProgressDisplay::Style::Quiet);
  Session session;
  if (!OpenSession(session, plain, std::nullopt, quiet, err)) return std::nullopt;
  return Ids{ParseUsbId(session.host->Text(IDC_VENDOR_ID).c_str()),
             ParseUsbId(session.host->Text(IDC_PRODUCT_ID).c_str())};
}

// The station's state shared by its port threads.
class Station {
 public:
  Station(const Options& options, Ids ids, bool simulated, StationEvents& events, FILE* err)
      : options_(options),
        ids_(ids),
        simulated_(simulated),
        events_(events),
        err_(err),
        began_(Clock::now()) {}

  // One part on `port` at `path`: its result line (loop) or its lines prefixed (all).
  void RunPart(const std::string& port, const std::string& path) {
    // The copy is narrowed to one part at `path`: no ports, wait, loop, --all or count, no
    // simulation, and a log file of its own for the port.
    Options part = options_;
    part.devicePath = path;
    part.ports.clear();
    part.wait = false;
    part.loop = false;
    part.all = false;
    part.count.reset();
    part.simulation = {};
    part.logFile = PortLogPath(options_.logFile.value_or(TRANSFER_LOG_NAME), port);
    MemoryText out;
    MemoryText err;
    ProgressDisplay quiet(stderr, ProgressDisplay::Style::Quiet);
    // The caption starts with the percentage, so atoi("45%") gives 45. The event is reported under
    // the mutex because ports share the events.
    quiet.SetListener([&](const std::string& pass, const std::string& caption) {
      const int percent = std::atoi(caption.c_str());
      std::lock_guard lock(mutex_);
      events_.Programming(port, PhaseOf(pass, percent), percent);
    });
    {
      std::lock_guard lock(mutex_);
      events_.Programming(port, "starting", 0);
    }
    // A simulated part is pulled once the host lets go of it: held here for the whole part, so
    // one refused before its programmer was opened (an unusable store) is let go too, and the
    // port goes on to the next.
    platform::hid::OpenResult held = platform::hid::OpenResult::NotFound;
    // Only simulated parts are held. For real ones `hold` stays null.
    platform::hid::Provider* const parts = simulated_ ? PortProvider() : nullptr;
    const std::unique_ptr<platform::hid::Connection> hold =
        parts != nullptr ? parts->Open(path, true, held) : nullptr;
    JsonEvents none;
    std::string serial;
    const auto started = Clock::now();
    // If a memory stream could not be made, the part writes to the real stream instead, and its
    // lines are not kept.
    FILE* const partOut = out.Stream() != nullptr ? out.Stream() : stdout;
    FILE* const partErr = err.Stream() != nullptr ? err.Stream() : stderr;
    const int status =
        RunOperation(part, std::nullopt, quiet, none, partOut, partErr, &serial);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Failed by default. Completion makes it Passed, and a programmer error with the path gone
    // makes it Unplugged.
    PartResult result{port, PartEnd::Failed, status, serial, seconds, {}, out.Lines(),
                      err.Lines()};
    if (status == kExitCompleted) {
      result.end = PartEnd::Passed;
    } else if (status == kExitProgrammer && Gone(path)) {
      result.end = PartEnd::Unplugged;
    }
    Tell(result);
  }

  // Claims the next part; false once --count parts have been claimed.
  bool Claim() {
    // Without --count, every part may be claimed. With a count of 3, the claims numbered 1 to 3
    // succeed and the 3rd sets countReached_. Any later claim fails.
    if (!options_.count) return true;
    const unsigned claimed = claimed_.fetch_add(1) + 1;
    // The last part claimed: the other ports take no new one, the parts in progress go on.
    if (claimed >= *options_.count) countReached_.store(true);
    return claimed <= *options_.count;
  }
  bool Finishing() const {
    // True once the count is reached, a finish signal has arrived, or output has closed. Loop and
    // its waits check this.
    return countReached_.load() || FinishSignal() != 0 || StopWhenOutputClosed();
  }

  // The programmer at `path` is no longer present.
  bool Gone(const std::string& path) const {
    // Compares against every path with the station's IDs now present.
    const std::vector<std::string> paths = PathsWithIds(ids_.vendor, ids_.product);
    return std::find(paths.begin(), paths.end(), path) == paths.end();
  }

  // One port's thread. It repeats wait, claim, run and pull until the station is finishing. A
  // failed wait is noted, sets failedToWait_ and ends only this port. Finishing or a refused claim
  // also ends it.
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
        // Limited to this port. If several programmers match, the first is taken.
        const std::vector<PortedPath> found = ProgrammersAt(ids_.vendor, ids_.product, {port});
        if (found.empty()) return false;
        part = found.front();
        return true;
      };
      const WaitEnd arrived = WaitForPlugs(plugged, never, finishing, error);
      if (arrived == WaitEnd::Failed) {
        Note("dorvane-cli: " + port + ": cannot wait for the next part: " + error);
        failedToWait_.store(true);
        return;
      }
      if (arrived != WaitEnd::Reached || !Claim()) return;
      RunPart(port, part.path);
      // The part goes out before the next one is taken: a part is never programmed twice. The
      // next may already be in at the same path, which is then another instance.
      const auto pulled = [&] {
        // All ports are searched, and the match needs both path and instance, so a new part at the
        // same path counts as pulled.
        const std::vector<PortedPath> present = ProgrammersAt(ids_.vendor, ids_.product);
        return std::none_of(present.begin(), present.end(), [&](const PortedPath& p) {
          return p.path == part.path && p.instance == part.instance;
        });
      };
      if (WaitForPlugs(pulled, never, finishing, error) != WaitEnd::Reached) return;
    }
  }

  StationCounts Counts() const {
    // Reads the counts under the mutex, so they stay consistent with the events.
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

 private:
  // The third value is hours since the station began: 5400 seconds gives 1.5.
  StationCounts CountsLocked() const {
    return {passed_, failed_,
            std::chrono::duration<double>(Clock::now() - began_).count() / 3600};
  }

  void Tell(PartResult& result) {
    std::lock_guard lock(mutex_);
    (result.status == kExitCompleted ? passed_ : failed_)++;
    // Worst is the largest status number seen, starting from kExitCompleted.
    worst_ = std::max(worst_, result.status);
    if (result.status != kExitCompleted) {
      // The part's number and the CRC lines are no reason.
      std::vector<std::string> told;
      for (const std::string& line : result.outLines) {
        if (!line.starts_with("Serial ") && !line.starts_with("CRC-32 ")) told.push_back(line);
      }
      result.reason = EndReason(result.status, told, result.errLines);
    }
    events_.PartEnded(result, CountsLocked());
  }

  void Note(const std::string& line) {
    std::lock_guard lock(mutex_);
    std::fprintf(err_, "%s\n", line.c_str());
  }

  const Options& options_;
  const Ids ids_;
  const bool simulated_;
  StationEvents& events_;
  FILE* const err_;
  const Clock::time_point began_;
  std::atomic<unsigned> claimed_{0};
  std::atomic<bool> countReached_{false};
  std::atomic<bool> failedToWait_{false};
  mutable std::mutex mutex_;  // the counts and the events
  unsigned passed_ = 0;
  unsigned failed_ = 0;
  int worst_ = kExitCompleted;
};

// A port's thread carries the port's name (its last 15 characters, where sockets differ), and
// the threads of its passes inherit it: ps and top show what each port runs.
void NamePortThread(const std::string& port) {
  // The limit is 15 characters plus the terminator. A 20-character port keeps its last 15, where
  // differing socket names end.
  constexpr std::size_t kLongest = 15;
  const std::string name = port.size() > kLongest ? port.substr(port.size() - kLongest) : port;
  pthread_setname_np(pthread_self(), name.c_str());
}

// The ports of simulated parts, which come and go: sim-0, sim-1, ...; none without parts.
std::vector<std::string> SimulatedPorts(const Options& options, bool simulated) {
  std::vector<std::string> ports;
  // Empty when not simulated or with no parts. A count of 3 gives sim-0, sim-1 and sim-2.
  if (!simulated || options.simulation.parts == 0) return ports;
  for (unsigned i = 0; i < options.simulation.count; ++i) {
    ports.push_back("sim-" + std::to_string(i));
  }
  return ports;
}

// The ports the station works on: --port's, else the simulated ones, else those present now.
std::vector<std::string> StationPorts(const Options& options, Ids ids, bool simulated,
                                      bool& unnamed) {
  if (!options.ports.empty()) return options.ports;
  std::vector<std::string> ports = SimulatedPorts(options, simulated);
  if (!ports.empty()) return ports;
  // Programmers without a port are skipped and flagged through `unnamed`. Several on one port give
  // that port once.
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

std::string PhaseOf(const std::string& pass, int percent) {
  // "Program EEPROM" writes and then reads back, so below 50% it is "writing" and from 50% it is
  // "reading back". Unknown passes keep their own name.
  if (pass == "Program EEPROM") return percent < 50 ? "writing" : "reading back";
  if (pass == "Write EEPROM") return "writing";
  if (pass == "Verify EEPROM") return "reading back";
  if (pass == "Read EEPROM") return "reading";
  if (pass == "Erase EEPROM") return "erasing";
  if (pass == "Blank check") return "blank check";
  return pass;
}

std::string PortLogPath(const std::string& log, const std::string& port) {
  std::string name = port;
  for (char& c : name) {
    // Path separators, colons, spaces and control characters become '_'.
    if (c == '/' || c == '\\' || c == ':' || c <= ' ') c = '_';
  }
  const std::size_t slash = log.find_last_of('/');
  const std::size_t dot = log.find_last_of('.');
  // A dot counts as an extension only after the last slash and not right after it. So
  // "transfer.log" with port "1-2:1.0" gives "transfer-1-2_1.0.log", while "logs/.hidden" gives
  // "logs/.hidden-<port>".
  const bool hasExtension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::size_t at = hasExtension ? dot : log.size();
  return log.substr(0, at) + "-" + name + log.substr(at);
}

int RunStation(const Options& options, const std::optional<sim::ProgrammerSettings>& simulated,
               StationEvents& events, FILE* err) {
  // Without IDs, nothing can be matched, so the station ends with kExitFailed.
  const std::optional<Ids> ids = IdsInUse(options, err);
  if (!ids) {
    std::fprintf(err, "dorvane-cli: the dialog could not be created\n");
    return kExitFailed;
  }
  std::unique_ptr<sim::Simulation> simulation;
  if (simulated) {
    sim::ProgrammerSettings settings = *simulated;
    // The simulated programmers take the IDs the dialog uses, so ProgrammersAt finds them.
    settings.vendorId = ids->vendor;
    settings.productId = ids->product;
    simulation = sim::MakeSimulation(settings, options.simulation);
  }
  // In loop mode, the first signal lets the parts in progress finish instead of stopping at once.
  if (options.loop) FinishOnFirstSignal();
  Station station(options, *ids, simulated.has_value(), events, err);

  std::vector<std::thread> threads;
  if (options.all) {
    if (options.wait) {
      // Until every port named (or simulated) has a programmer; without names, until one does.
      const std::vector<std::string> named =
          !options.ports.empty() ? options.ports : SimulatedPorts(options, simulated.has_value());
      const auto ready = [&] {
        const std::vector<PortedPath> found = ProgrammersAt(ids->vendor, ids->product, named);
        if (named.empty()) return !found.empty();
        return std::all_of(named.begin(), named.end(), [&](const std::string& port) {
          return std::any_of(found.begin(), found.end(),
                             [&](const PortedPath& p) { return p.port == port; });
        });
      };
      // The wait is bounded only by --timeout. Without it, only the condition or a stop signal
      // ends the wait.
      const auto deadline =
          options.timeoutSeconds
              ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(*options.timeoutSeconds))
              : Clock::time_point::max();
      std::string error;
      const WaitEnd end = WaitForPlugs(ready, deadline, [] { return StopSignalled(); }, error);
      if (end == WaitEnd::Failed) {
        std::fprintf(err, "dorvane-cli: cannot wait for the programmers: %s\n", error.c_str());
        return kExitProgrammer;
      }
      if (end != WaitEnd::Reached) {
        std::fprintf(err, "dorvane-cli: %s: the programmers were not all plugged in\n",
                     StopLine(options).c_str());
        return kExitStopped;
      }
    }
    // Only --port's names filter here, so with none every present programmer gets a part.
    const std::vector<PortedPath> present =
        ProgrammersAt(ids->vendor, ids->product, options.ports);
    if (present.empty()) {
      std::fprintf(err, "dorvane-cli: no programmer %04X:%04X is present\n", ids->vendor,
                   ids->product);
      return kExitProgrammer;
    }
    for (const PortedPath& found : present) {
      const std::string port = found.port.empty() ? found.path : found.port;
      // The port and path are copied into the thread. `station` is taken by reference, which holds
      // because every thread is joined before it goes out of scope.
      threads.emplace_back([&station, port, path = found.path] {
        NamePortThread(port);
        station.RunPart(port, path);
      });
    }
    for (std::thread& thread : threads) thread.join();
    // With --all, the result is the worst status among the parts.
    return station.Worst();
  }

  bool unnamed = false;
  const std::vector<std::string> ports =
      StationPorts(options, *ids, simulated.has_value(), unnamed);
  if (ports.empty()) {
    std::fprintf(err,
                 "dorvane-cli: no programmer %04X:%04X with a port is present%s; name the "
                 "ports with --port\n",
                 ids->vendor, ids->product, unnamed ? " (those present have none)" : "");
    return kExitProgrammer;
  }
  std::fprintf(err,
               "dorvane-cli: a station on the port%s %s; Ctrl-C or SIGTERM ends it after the "
               "parts in progress\n",
               ports.size() > 1 ? "s" : "", PortList(ports).c_str());
  std::fflush(err);
  events.Ports(ports);
  for (const std::string& port : ports) {
    // The port name is copied into the thread. The Station outlives it because the threads are
    // joined below.
    threads.emplace_back([&station, port] {
      NamePortThread(port);
      station.Loop(port);
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Reported once, after every port's thread has ended, so the counts are final.
  station.Finished();
  // A finish signal takes precedence over a failed wait or failed parts.
  if (FinishSignal() != 0) {
    std::fprintf(err, "dorvane-cli: %s after the parts in progress\n", StopLine(options).c_str());
    return kExitStopped;
  }
  if (station.FailedToWait()) return kExitProgrammer;
  return station.Failed() == 0 ? kExitCompleted : kExitFailed;
}

}  // namespace cli
