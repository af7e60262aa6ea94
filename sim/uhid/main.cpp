// dorvane-sim: the simulated programmer as a real HID device through /dev/uhid, so that the
// dialog and dorvane-cli can be tried against the kernel's hidraw driver without hardware.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "sim/options/simulation.h"
#include "sim/part_plan.h"
#include "sim/uhid/tool_options.h"
#include "sim/uhid/uhid_node.h"
#include "sim/uhid/virtual_programmer.h"

namespace {

constexpr int kExitStopped = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// The kernel makes the hidraw node once a driver (hid-generic) has taken the device; a slow
// machine may take a moment.
constexpr std::chrono::seconds kNodeLimit{20};

int BadUsage(const std::string& error) {
  std::fprintf(stderr, "dorvane-sim: %s\n\n%s", error.c_str(), sim::uhid::ToolUsageText());
  return kExitUsage;
}

int Failure(const std::string& error) {
  std::fprintf(stderr, "dorvane-sim: %s\n", error.c_str());
  return kExitFailed;
}

void SayUnplugged() {
  std::fprintf(stderr, "dorvane-sim: unplugged: the device is gone; Ctrl-C or SIGTERM ends "
                       "dorvane-sim\n");
}

// How one device's time in the kernel ended.
struct DeviceRun {
  int status = kExitStopped;
  bool stopped = false;  // by a signal, or by a failure: nothing more is plugged
  bool made = false;     // the kernel took the device
  sim::EepromImage contents{};
};

// Makes one device, prints its node and serves it: without `part` until the stop; with it (its
// number, of `parts`) until its pass has ended.
DeviceRun RunDevice(const sim::uhid::ToolOptions& options, const sim::ProgrammerSettings& settings,
                    int stopFd, unsigned part, unsigned parts) {
  DeviceRun run;
  // A device that cannot be made ends the run.
  const auto failed = [&run](const std::string& error) {
    run.status = Failure(error);
    run.stopped = true;
    return run;
  };
  std::string error;
  const int uhidFd = sim::uhid::OpenUhid(sim::uhid::kUhidPath, error);
  if (uhidFd < 0) return failed(error);
  sim::uhid::VirtualProgrammer device(uhidFd, settings, options.simulation.reportBytes);
  sim::uhid::DeviceIdentity identity;
  identity.name = "Dorvane simulated programmer";
  // Every part of a run announces the same path: the socket stays, the parts change.
  identity.phys =
      options.port.empty() ? "dorvane-sim/" + std::to_string(getpid()) : options.port;
  identity.vendorId = settings.vendorId;
  identity.productId = settings.productId;
  identity.version = settings.versionNumber;
  if (!device.Create(identity, error)) return failed(error);
  run.made = true;

  const std::optional<std::string> node =
      device.AwaitHidrawNode(identity.phys, stopFd, kNodeLimit);
  if (!node) {
    run.stopped = true;
    pollfd stop = {stopFd, POLLIN, 0};
    if (poll(&stop, 1, 0) <= 0) {
      run.status = Failure("the device got no /dev/hidraw node within " +
                           std::to_string(kNodeLimit.count()) +
                           " s: are the hid-generic module and the kernel's hidraw support "
                           "there?");
    }
  } else {
    std::printf("%s\n", node->c_str());
    std::fflush(stdout);
    if (part == 0) {
      std::fprintf(stderr,
                   "dorvane-sim: %04X:%04X with %u-byte reports is %s; Ctrl-C or SIGTERM ends "
                   "it\n",
                   settings.vendorId, settings.productId, options.simulation.reportBytes,
                   node->c_str());
      device.Serve(stopFd, &SayUnplugged);
      run.stopped = true;
    } else {
      std::fprintf(stderr, "dorvane-sim: part %u of %u is %s\n", part, parts, node->c_str());
      using PartEnd = sim::uhid::VirtualProgrammer::PartEnd;
      const PartEnd end = device.ServePart(stopFd);
      run.stopped = end == PartEnd::Stopped;
      if (end == PartEnd::Unplugged) {
        std::fprintf(stderr, "dorvane-sim: part %u unplugged itself\n", part);
      }
    }
  }
  device.Destroy();
  run.contents = device.Eeprom();
  return run;
}

// Waits `ms` before the next part goes in; false when a stop signal came first.
bool PlugPause(int stopFd, unsigned ms) {
  pollfd stop = {stopFd, POLLIN, 0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    const int ready = poll(&stop, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready > 0) return false;
    if (ready == 0) return true;
    if (errno != EINTR) return true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const sim::uhid::ToolParseResult parsed = sim::uhid::ParseToolCommandLine(arguments);
  switch (parsed.outcome) {
    case sim::uhid::ToolParseOutcome::Help:
      std::fputs(sim::uhid::ToolUsageText(), stdout);
      return kExitStopped;
    case sim::uhid::ToolParseOutcome::Version:
      std::printf("%s\n", sim::uhid::kToolVersionText);
      return kExitStopped;
    case sim::uhid::ToolParseOutcome::Error:
      return BadUsage(parsed.error);
    case sim::uhid::ToolParseOutcome::Run:
      break;
  }
  const sim::uhid::ToolOptions& options = parsed.options;
  std::string error;
  std::optional<sim::ProgrammerSettings> settings =
      sim::SimulatedProgrammerSettings(options.simulation, error);
  if (!settings) return BadUsage(error);
  settings->vendorId = options.vendorId;
  settings->productId = options.productId;

  // The stop signals are taken through a descriptor, by every thread alike.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  const int stopFd = signalfd(-1, &stops, SFD_CLOEXEC);
  if (stopFd < 0) return Failure("cannot take the stop signals");

  DeviceRun run;
  if (const std::optional<sim::PartPlan> plan = sim::PartPlanOf(options.simulation)) {
    // Each part is a device of its own with fresh contents, pulled once its pass has ended.
    const sim::ProgrammerSettings sound = sim::SoundPart(*settings);
    for (unsigned part = 1; part <= plan->parts && !run.stopped; ++part) {
      run.stopped = !PlugPause(stopFd, plan->plugMs);
      if (run.stopped) break;
      run = RunDevice(options, sim::IsFaultyPart(*plan, part) ? *settings : sound, stopFd, part,
                      plan->parts);
    }
    if (!run.stopped) {
      std::fprintf(stderr, "dorvane-sim: all %u parts have been pulled\n", plan->parts);
    }
  } else {
    run = RunDevice(options, *settings, stopFd, 0, 0);
  }
  close(stopFd);

  int status = run.status;
  const auto& dump = options.simulation.dumpFile;
  // Replaced only once written whole, in the format its name or --format says.
  if (run.made && dump &&
      !sim::DumpEeprom(*dump, options.simulation.format, run.contents)) {
    std::fprintf(stderr, "dorvane-sim: cannot write the --sim-dump file '%s'\n", dump->c_str());
    status = kExitFailed;
  }
  return status;
}
