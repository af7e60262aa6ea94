#include "cli/station_loop.h"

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

#include "cli/device_list.h"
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
#include "sim/options/simulation.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

// What a run printed, kept to be told in the station's own lines.
class MemoryText {
 public:
  MemoryText() : stream_(open_memstream(&data_, &size_)) {}
  ~MemoryText() {
    if (stream_ != nullptr) std::fclose(stream_);
    std::free(data_);
  }
  MemoryText(const MemoryText&) = delete;
  MemoryText& operator=(const MemoryText&) = delete;

  // Nothing when the stream could not be made: the text is then lost, not misplaced.
  FILE* Stream() { return stream_ != nullptr ? stream_ : nullptr; }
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
  Station(const Options& options, Ids ids, FILE* out, FILE* err)
      : options_(options), ids_(ids), out_(out), err_(err), began_(Clock::now()) {}

  // One part on `port` at `path`: its result line (loop) or its lines prefixed (all).
  void RunPart(const std::string& port, const std::string& path) {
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
    JsonEvents none;
    std::string serial;
    const auto started = Clock::now();
    FILE* const partOut = out.Stream() != nullptr ? out.Stream() : stdout;
    FILE* const partErr = err.Stream() != nullptr ? err.Stream() : stderr;
    const int status =
        RunOperation(part, std::nullopt, quiet, none, partOut, partErr, &serial);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    Tell(port, status, serial, seconds, out.Lines(), err.Lines());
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
    return countReached_.load() || FinishSignal() != 0 || StopWhenOutputClosed();
  }

  void Loop(const std::string& port) {
    const auto never = Clock::time_point::max();
    const auto finishing = [this] { return Finishing(); };
    std::string error;
    while (!Finishing()) {
      std::string path;
      const auto plugged = [&] {
        const std::vector<PortedPath> found = ProgrammersAt(ids_.vendor, ids_.product, {port});
        if (found.empty()) return false;
        path = found.front().path;
        return true;
      };
      const WaitEnd arrived = WaitForPlugs(plugged, never, finishing, error);
      if (arrived == WaitEnd::Failed) {
        Note("dorvane-cli: " + port + ": cannot wait for the next part: " + error);
        failedToWait_.store(true);
        return;
      }
      if (arrived != WaitEnd::Reached || !Claim()) return;
      RunPart(port, path);
      // The part goes out before the next one is taken: a part is never programmed twice.
      const auto pulled = [&] {
        const std::vector<std::string> paths = PathsWithIds(ids_.vendor, ids_.product);
        return std::find(paths.begin(), paths.end(), path) == paths.end();
      };
      if (WaitForPlugs(pulled, never, finishing, error) != WaitEnd::Reached) return;
    }
  }

  // "Summary: 20 parts, 16 passed, 4 failed, yield 80.0%, 5400 parts per hour".
  std::string Summary() const {
    std::lock_guard lock(mutex_);
    const unsigned parts = passed_ + failed_;
    const double hours = std::chrono::duration<double>(Clock::now() - began_).count() / 3600;
    char line[160];
    std::snprintf(line, sizeof line,
                  "Summary: %u part%s, %u passed, %u failed, yield %.1f%%, %.0f parts per hour",
                  parts, parts == 1 ? "" : "s", passed_, failed_,
                  parts == 0 ? 0.0 : 100.0 * passed_ / parts, hours > 0 ? parts / hours : 0.0);
    return line;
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
  void Tell(const std::string& port, int status, const std::string& serial, double seconds,
            const std::vector<std::string>& outLines, const std::vector<std::string>& errLines) {
    std::lock_guard lock(mutex_);
    (status == kExitCompleted ? passed_ : failed_)++;
    worst_ = std::max(worst_, status);
    if (options_.all) {
      Prefixed(out_, port, outLines);
      Prefixed(err_, port, errLines);
      return;
    }
    Prefixed(err_, port, errLines);
    if (status == kExitCompleted) {
      std::fprintf(out_, "PASS %s%s %.2f s\n", port.c_str(),
                   serial.empty() ? "" : (" serial " + serial).c_str(), seconds);
    } else {
      // The part's number and the CRC lines are no reason.
      std::vector<std::string> told;
      for (const std::string& line : outLines) {
        if (!line.starts_with("Serial ") && !line.starts_with("CRC-32 ")) told.push_back(line);
      }
      const std::string reason = EndReason(status, told, errLines);
      std::fprintf(out_, "FAIL %s \"%s\" %.2f s\n", port.c_str(), reason.c_str(), seconds);
    }
    std::fflush(out_);
  }

  static void Prefixed(FILE* stream, const std::string& port,
                       const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      std::fprintf(stream, "%s: %s\n", port.c_str(), line.c_str());
    }
    std::fflush(stream);
  }

  void Note(const std::string& line) {
    std::lock_guard lock(mutex_);
    std::fprintf(err_, "%s\n", line.c_str());
  }

  const Options& options_;
  const Ids ids_;
  FILE* const out_;
  FILE* const err_;
  const Clock::time_point began_;
  std::atomic<unsigned> claimed_{0};
  std::atomic<bool> countReached_{false};
  std::atomic<bool> failedToWait_{false};
  mutable std::mutex mutex_;  // the counts and the output
  unsigned passed_ = 0;
  unsigned failed_ = 0;
  int worst_ = kExitCompleted;
};

// The ports of simulated parts, which come and go: sim-0, sim-1, ...; none without parts.
std::vector<std::string> SimulatedPorts(const Options& options, bool simulated) {
  std::vector<std::string> ports;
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

int RunStation(const Options& options, const std::optional<sim::ProgrammerSettings>& simulated,
               FILE* out, FILE* err) {
  const std::optional<Ids> ids = IdsInUse(options, err);
  if (!ids) {
    std::fprintf(err, "dorvane-cli: the dialog could not be created\n");
    return kExitFailed;
  }
  std::unique_ptr<sim::Simulation> simulation;
  if (simulated) {
    sim::ProgrammerSettings settings = *simulated;
    settings.vendorId = ids->vendor;
    settings.productId = ids->product;
    simulation = sim::MakeSimulation(settings, options.simulation);
  }
  if (options.loop) FinishOnFirstSignal();
  Station station(options, *ids, out, err);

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
    const std::vector<PortedPath> present =
        ProgrammersAt(ids->vendor, ids->product, options.ports);
    if (present.empty()) {
      std::fprintf(err, "dorvane-cli: no programmer %04X:%04X is present\n", ids->vendor,
                   ids->product);
      return kExitProgrammer;
    }
    for (const PortedPath& found : present) {
      const std::string port = found.port.empty() ? found.path : found.port;
      threads.emplace_back([&station, port, path = found.path] { station.RunPart(port, path); });
    }
    for (std::thread& thread : threads) thread.join();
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
  for (const std::string& port : ports) {
    threads.emplace_back([&station, port] { station.Loop(port); });
  }
  for (std::thread& thread : threads) thread.join();
  std::fprintf(out, "%s\n", station.Summary().c_str());
  std::fflush(out);
  if (FinishSignal() != 0) {
    std::fprintf(err, "dorvane-cli: %s after the parts in progress\n", StopLine(options).c_str());
    return kExitStopped;
  }
  if (station.FailedToWait()) return kExitProgrammer;
  return station.Failed() == 0 ? kExitCompleted : kExitFailed;
}

}  // namespace cli
