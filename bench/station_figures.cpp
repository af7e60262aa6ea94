#include "bench/station_figures.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "job/options.h"
#include "engine/station_loop.h"
#include "platform/hid/provider.h"
#include "sim/bus.h"
#include "sim/programmer.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// The options a user would type, with the programmers' IDs given so that no saved setting
// changes what is measured.
std::optional<job::Options> StationOptions(std::vector<std::string> words,
                                           const std::string& image) {
  words.insert(words.end(), {"--file", image, "--vid", "1209", "--pid", "0001", "--quiet",
                             "--log", "bench-log.txt"});
  job::ParseResult parsed = job::ParseCommandLine(words);
  if (parsed.outcome != job::ParseOutcome::Run) {
    std::fprintf(stderr, "dorvane-bench: %s\n", parsed.error.c_str());
    return std::nullopt;
  }
  return parsed.options;
}

// Where the station's lines go: nowhere.
// The station's events, shown nowhere: the figures are the engine's own.
class Unshown final : public engine::StationEvents {
 public:
  void PartEnded(const engine::PartResult&, const engine::StationCounts&) override {}
};

// Program `image` with --all on `programmers` programmers at 1 ms per report, with `words`
// added to the command; -1 when it failed.
double TimeProgram(const std::string& image, unsigned programmers,
                   const std::vector<std::string>& words = {}) {
  sim::ProgrammerSettings settings;
  settings.reportDelayMs = 1;
  std::vector<std::unique_ptr<sim::Programmer>> parts;
  sim::SimulatedBus bus;
  for (unsigned i = 0; i < programmers; ++i) {
    parts.push_back(std::make_unique<sim::Programmer>(settings));
    bus.Add(*parts.back(), "bench-" + std::to_string(i));
  }
  platform::hid::ScopedProviderRegistration registration(bus);
  std::vector<std::string> command = {"program", "--all"};
  command.insert(command.end(), words.begin(), words.end());
  const std::optional<job::Options> options = StationOptions(command, image);
  if (!options) return -1;
  Unshown unshown;
  const auto start = Clock::now();
  const int status = engine::RunStation(*options, std::nullopt, unshown);
  const double elapsed = Milliseconds(Clock::now() - start);
  return status == 0 ? elapsed : -1;
}

}  // namespace

double StationSamples::Median() const {
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  return sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
}

double StationSamples::Minimum() const {
  return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

double GangComparison::Ratio() const {
  return one.Median() > 0 ? four.Median() / one.Median() : 0.0;
}

GangComparison CompareGang(const std::string& image, int rounds) {
  GangComparison comparison;
  for (int round = 0; round < rounds; ++round) {
    comparison.one.values.push_back(TimeProgram(image, 1));
    comparison.four.values.push_back(TimeProgram(image, 4));
  }
  return comparison;
}

double StationPartComparison::Ratio() const {
  return bare.Median() > 0 ? station.Median() / bare.Median() : 0.0;
}

StationPartComparison CompareStationPart(const std::string& image, int rounds) {
  // The store in the image's folder, made (and its pool begun) before the rounds: what is
  // measured is a part's run, not the store's creation.
  const std::vector<std::string> station = {
      "--serial", "7F0,4,dec",       "--serial-pool", "p",
      "--serial-start", "1",         "--station-db", "bench-station.sqlite",
      "--records", "bench-records.csv"};
  TimeProgram(image, 1, station);
  StationPartComparison comparison;
  for (int round = 0; round < rounds; ++round) {
    comparison.station.values.push_back(TimeProgram(image, 1, station));
    comparison.bare.values.push_back(TimeProgram(image, 1));
  }
  return comparison;
}

StationSamples TimePlugToFirstRequest(const std::string& image, int plugs) {
  StationSamples samples;
  sim::SimulatedBus bus;
  platform::hid::ScopedProviderRegistration registration(bus);
  const std::optional<job::Options> options = StationOptions(
      {"program", "--loop", "--count", std::to_string(plugs), "--port", "bench-0"}, image);
  if (!options) return samples;
  Unshown unshown;
  std::thread station([&] { engine::RunStation(*options, std::nullopt, unshown); });

  std::mutex mutex;
  std::condition_variable released;
  for (int plug = 0; plug < plugs; ++plug) {
    // The station is back waiting for the next part by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sim::Programmer part;
    bool ended = false;
    part.OnReleased([&] {
      std::lock_guard lock(mutex);
      ended = true;
      released.notify_all();
    });
    const auto plugged = Clock::now();
    const std::string path = bus.Add(part, "bench-0");
    bool passed = false;
    {
      std::unique_lock lock(mutex);
      passed = released.wait_for(lock, std::chrono::seconds(20), [&] { return ended; });
    }
    if (!passed) {
      // The station waits for parts it will never get: nothing to measure, and no way to end it.
      std::fprintf(stderr, "dorvane-bench: the station took no part in 20 s\n");
      std::_Exit(1);
    }
    part.OnReleased(nullptr);
    const std::vector<sim::ReceivedCommand> commands = part.Commands();
    samples.values.push_back(commands.empty() ? -1.0
                                              : Milliseconds(commands.front().received - plugged));
    bus.Remove(path);
  }
  station.join();
  return samples;
}

}  // namespace bench
