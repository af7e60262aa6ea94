// dorvane-sim: the simulated programmer as a real HID device through /dev/uhid, so that the
// dialog and dorvane-cli can be tried against the kernel's hidraw driver without hardware.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "sim/options/simulation.h"
#include "sim/uhid/tool_options.h"
#include "sim/uhid/uhid_node.h"
#include "sim/uhid/virtual_programmer.h"

namespace {

// These match the exit statuses the usage text promises.
constexpr int kExitStopped = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// The kernel makes the hidraw node once a driver (hid-generic) has taken the device; a slow
// machine may take a moment.
constexpr std::chrono::seconds kNodeLimit{20};

// Prints the error, then the whole usage text, and exits 2.
int BadUsage(const std::string& error) {
  std::fprintf(stderr, "dorvane-sim: %s\n\n%s", error.c_str(), sim::uhid::ToolUsageText());
  return kExitUsage;
}

int Failure(const std::string& error) {
  std::fprintf(stderr, "dorvane-sim: %s\n", error.c_str());
  return kExitFailed;
}

// Handed to Serve as its notice for an unplug; the tool keeps running until a stop signal.
void SayUnplugged() {
  std::fprintf(stderr, "dorvane-sim: unplugged: the device is gone; Ctrl-C or SIGTERM ends "
                       "dorvane-sim\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Skips argv[0], the program's own name.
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
  // The --vid and --pid values override the settings', so the identity announced below takes them
  // too.
  settings->vendorId = options.vendorId;
  settings->productId = options.productId;

  // The stop signals are taken through a descriptor, by every thread alike.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  // Blocked before the device is made, so any thread started later inherits the mask and the
  // signals wait on stopFd instead of ending the process.
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  const int stopFd = signalfd(-1, &stops, SFD_CLOEXEC);
  if (stopFd < 0) return Failure("cannot take the stop signals");

  const int uhidFd = sim::uhid::OpenUhid(sim::uhid::kUhidPath, error);
  if (uhidFd < 0) return Failure(error);

  int status = kExitStopped;
  sim::EepromImage contents{};
  {
    sim::uhid::VirtualProgrammer device(uhidFd, *settings, options.simulation.reportBytes);
    sim::uhid::DeviceIdentity identity;
    identity.name = "Dorvane simulated programmer";
    // The default path carries the process ID, so two running copies announce different paths for
    // the node lookup.
    identity.phys =
        options.port.empty() ? "dorvane-sim/" + std::to_string(getpid()) : options.port;
    identity.vendorId = settings->vendorId;
    identity.productId = settings->productId;
    identity.version = settings->versionNumber;
    if (!device.Create(identity, error)) return Failure(error);

    // An empty result is told apart below by whether a stop signal is pending.
    const std::optional<std::string> node =
        device.AwaitHidrawNode(identity.phys, stopFd, kNodeLimit);
    if (node) {
      // The node alone goes to standard output, flushed at once, so a script can read it while the
      // tool runs; the notice goes to standard error.
      std::printf("%s\n", node->c_str());
      std::fflush(stdout);
      std::fprintf(stderr,
                   "dorvane-sim: %04X:%04X with %u-byte reports is %s; Ctrl-C or SIGTERM ends "
                   "it\n",
                   settings->vendorId, settings->productId, options.simulation.reportBytes,
                   node->c_str());
      device.Serve(stopFd, &SayUnplugged);
    } else {
      pollfd stop = {stopFd, POLLIN, 0};
      // A zero timeout only checks for a pending signal without taking it: when one is there the
      // user ended the wait, which exits 0 quietly.
      if (poll(&stop, 1, 0) <= 0) {
        status = Failure("the device got no /dev/hidraw node within " +
                         std::to_string(kNodeLimit.count()) +
                         " s: are the hid-generic module and the kernel's hidraw support there?");
      }
    }
    device.Destroy();
    // Copied out before the device object goes at the block's end, for the dump below.
    contents = device.Eeprom();
  }
  close(stopFd);

  const auto& dump = options.simulation.dumpFile;
  // Replaced only once written whole, in the format its name or --format says.
  if (dump && !sim::DumpEeprom(*dump, options.simulation.format, contents)) {
    std::fprintf(stderr, "dorvane-sim: cannot write the --sim-dump file '%s'\n", dump->c_str());
    status = kExitFailed;
  }
  return status;
}
