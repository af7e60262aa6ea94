// Dorvane's operations against the floor the wire sets. Each figure runs Dorvane's operation
// through the headless dialog and a raw loop doing the same report exchanges over the same
// simulated connection, alternately, in the same process, and compares their medians.
//   ./build/default/bench/dorvane-bench [--summary] [--rounds N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_counters.h"
#include "bench/raw_loop.h"
#include "bench/station_figures.h"
#include "dialog/dialog_template.h"
#include "dialog/dorvane_dlg.h"
#include "files/image_file.h"
#include "platform/framework/headless_host.h"
#include "sim/bus.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::RawOperation;

// Fractional milliseconds, so sub-millisecond timings keep their precision.
double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

struct Samples {
  std::vector<double> values;
  // Sorts a copy, which leaves the samples in run order. With an even count it takes the upper
  // middle, the third of four; it gives 0 when empty.
  double Median() const {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
  }
  double Minimum() const {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
  }
};

// Keeps both cores busy while it lives, as other work on the machine would.
class BusyThreads {
 public:
  // Each thread spins on a volatile counter, which the compiler may not drop, until the destructor
  // sets stop_; a count of 0 starts none.
  explicit BusyThreads(int count) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this] {
        volatile unsigned long spin = 0;
        while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
      });
    }
  }
  // Joining here ties the load to the object's scope: in Compare it spans all rounds and ends when
  // Compare returns.
  ~BusyThreads() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// A simulated programmer plugged in as the only device, and the dialog on the headless backend.
struct Bench {
  // Members are built in declaration order, which the initialisers rely on: the programmer before
  // the bus adds it and gives its path, the bus before the registration that takes it, and the
  // dialog before the host. They are destroyed in reverse, the host first.
  explicit Bench(const sim::ProgrammerSettings& settings, const std::string& image)
      : programmer(settings), path(bus.Add(programmer)), registration(bus), host(dlg) {
    // The image path is set in the dialog's file-name control before any button is clicked.
    host.SetText(IDC_FILE_NAME, image);
  }
  sim::Programmer programmer;
  sim::SimulatedBus bus;
  std::string path;
  platform::hid::ScopedProviderRegistration registration;
  CDorvaneDlg dlg;
  framework::HeadlessHost host;
};

// Anything other than Read or Write maps to the Program button.
int ButtonOf(RawOperation operation) {
  return operation == RawOperation::Read    ? IDC_READ_EEPROM
         : operation == RawOperation::Write ? IDC_WRITE_EEPROM
                                            : IDC_PROGRAM_EEPROM;
}

// One operation from its button to its end; -1 when it did not end.
double TimeDorvane(RawOperation operation, const sim::ProgrammerSettings& settings,
                   const std::string& image) {
  Bench bench(settings, image);
  // Setting up the bench falls outside the timing; the time runs from the click until
  // IsPassRunning turns false.
  const auto start = Clock::now();
  bench.host.Click(ButtonOf(operation));
  // A run still going after 120 seconds gives -1 instead of a time.
  const bool ended = bench.host.RunUntil([&] { return !bench.dlg.IsPassRunning(); },
                                         std::chrono::seconds(120));
  return ended ? Milliseconds(Clock::now() - start) : -1.0;
}

double TimeRaw(RawOperation operation, const sim::ProgrammerSettings& settings) {
  sim::Programmer programmer(settings);
  sim::SimulatedBus bus;
  const std::string path = bus.Add(programmer);
  // Only the raw loop is timed; a run that made no requests gives -1.
  const auto start = Clock::now();
  const unsigned requests = bench::RunRawLoop(bus, path, operation);
  return requests != 0 ? Milliseconds(Clock::now() - start) : -1.0;
}

struct Comparison {
  Samples dorvane;
  Samples raw;
  // Dorvane's median over the raw one: 66 ms against 60 ms gives 1.1. It gives 0 when the raw
  // median is not positive.
  double Ratio() const { return raw.Median() > 0 ? dorvane.Median() / raw.Median() : 0.0; }
};

Comparison Compare(RawOperation operation, const sim::ProgrammerSettings& settings,
                   const std::string& image, int rounds, int busyThreads = 0) {
  Comparison comparison;
  // The load threads start before the first round and stop as Compare returns.
  BusyThreads load(busyThreads);
  // Raw and Dorvane alternate within each round, so changes in the machine's load touch both
  // series alike; each call builds its own programmer and bus.
  for (int round = 0; round < rounds; ++round) {
    comparison.raw.values.push_back(TimeRaw(operation, settings));
    comparison.dorvane.values.push_back(TimeDorvane(operation, settings, image));
  }
  return comparison;
}

// Stop with a read pending, until the worker has ended.
Samples TimeStop(const std::string& image, int rounds) {
  sim::ProgrammerSettings silent;
  // A silent programmer never answers, so the read is still pending when Stop is pressed.
  silent.silent = true;
  Samples samples;
  for (int round = 0; round < rounds; ++round) {
    Bench bench(silent, image);
    bench.host.Click(IDC_READ_EEPROM);
    // The wait for the pending read is outside the timing; only the Stop click is measured.
    bench.host.RunUntil([&] { return bench.programmer.WaitingReads() > 0; },
                        std::chrono::seconds(10));
    const auto start = Clock::now();
    bench.host.Click(IDC_STOP);
    samples.values.push_back(Milliseconds(Clock::now() - start));
  }
  return samples;
}

// A read waiting on a programmer that never answers, for two seconds: what the process costs.
// Measured twice: with the dialog's loop idle (what the transfer itself costs) and with it running,
// where the dialog's 10 ms pass timer wakes its thread as it always has.
struct Silence {
  double wakeupsPerSecond;
  double cpuPercent;
};

Silence MeasureSilence(const std::string& image, bool pumpDialogLoop) {
  sim::ProgrammerSettings silent;
  silent.silent = true;
  Bench bench(silent, image);
  bench.host.Click(IDC_READ_EEPROM);
  bench.host.RunUntil([&] { return bench.programmer.WaitingReads() > 0; },
                      std::chrono::seconds(10));
  const auto window = std::chrono::seconds(2);
  // The counters bracket only the window, so starting the read and the Stop afterwards are not
  // counted.
  const bench::ProcessCounters before = bench::ReadProcessCounters();
  const auto start = Clock::now();
  // Running the headless loop lets the dialog's timers fire during the window; otherwise this
  // thread only sleeps.
  if (pumpDialogLoop) {
    bench.host.RunFor(std::chrono::duration_cast<std::chrono::milliseconds>(window));
  } else {
    std::this_thread::sleep_for(window);
  }
  const bench::ProcessCounters after = bench::ReadProcessCounters();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  bench.host.Click(IDC_STOP);
  // The measuring thread's own sleep is one wakeup; it is not the process's doing.
  const double wakeups = static_cast<double>(after.wakeups - before.wakeups - 1);
  const double cpu = std::chrono::duration<double>(after.cpu - before.cpu).count();
  // Both figures are per measured second: 3 wakeups and 0.02 s of CPU over 2 s give 1.5 per second
  // and 1 percent. max keeps a count below zero at 0.
  return {std::max(wakeups, 0.0) / seconds, cpu * 100.0 / seconds};
}

void WriteSample(const std::string& path) {
  std::uint8_t image[IMAGE_BUFFER_SIZE];
  // A fixed pattern of i*31 taken modulo 256, so byte 9 holds 23, written for the range 0x000 to
  // 0x3FF.
  for (int i = 0; i < IMAGE_BUFFER_SIZE; ++i) image[i] = static_cast<std::uint8_t>(i * 31);
  FILE* file = std::fopen(path.c_str(), "w");
  WriteImageFile(file, image, 0x000, 0x3FF);
  std::fclose(file);
}

struct Figure {
  std::string name;
  // What --summary prints under the name; the plain output prints table instead.
  double value;
  std::string table;  // the line for people
};

std::string Row(const char* what, const Comparison& c) {
  char line[160];
  // The columns follow the header that main prints: Dorvane median and minimum, raw median and
  // minimum, then the ratio.
  std::snprintf(line, sizeof line, "%-44s %9.1f %9.1f %9.1f %9.1f %7.3f", what,
                c.dorvane.Median(), c.dorvane.Minimum(), c.raw.Median(), c.raw.Minimum(),
                c.Ratio());
  return line;
}

std::string Line(const char* what, double value, const char* unit) {
  char line[160];
  std::snprintf(line, sizeof line, "%-44s %9.2f %s", what, value, unit);
  return line;
}

// A figure that is one run's median over another's, measured side by side, against its target.
std::string RatioLine(const char* what, const bench::StationSamples& measured,
                      const bench::StationSamples& base, double ratio, double target) {
  char line[200];
  // The target counts as met only for a ratio above 0 and at most the target: 1.12 against 1.15 is
  // met, while a ratio of 0 from a failed side is missed.
  std::snprintf(line, sizeof line, "%-44s %9.1f %9.1f %9.1f %9.1f %7.3f  target at most %.2f: %s",
                what, measured.Median(), measured.Minimum(), base.Median(), base.Minimum(), ratio,
                target, ratio > 0 && ratio <= target ? "met" : "missed");
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  bool summary = false;
  int rounds = 7;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--summary") == 0) {
      summary = true;
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      // Fewer than 7, or a word that atoi reads as 0, gives 7 rounds.
      rounds = std::max(7, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: dorvane-bench [--summary] [--rounds N (at least 7)]\n");
      return 2;
    }
  }

  // Registered once, before the first Bench builds a dialog.
  RegisterDorvaneDialogTemplate();
  // The image file lives in memory where the system has such a folder: a read's file goes to
  // disk with fsync, and the disk is not what these figures are about.
  std::error_code noShm;
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", noShm)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  const auto folder = base / "dorvane-bench";
  std::filesystem::create_directories(folder);
  // Working from this folder keeps the runs' relative paths inside it, so they are removed with it
  // at the end.
  std::filesystem::current_path(folder);
  const std::string image = (folder / "image.txt").string();
  WriteSample(image);

  // Three timing cases: 1 ms per report, the same with a 5 ms write delay added, and the default
  // settings for the request rates.
  sim::ProgrammerSettings frame;
  frame.reportDelayMs = 1;
  sim::ProgrammerSettings frameAndWriteCycle = frame;
  frameAndWriteCycle.writeDelayMs = 5;
  const sim::ProgrammerSettings noDelay;

  std::vector<Figure> figures;
  // Each figure keeps its name and ratio for --summary and its table row for the plain output.
  auto ratio = [&](const char* name, const char* what, RawOperation operation,
                   const sim::ProgrammerSettings& settings, int busy) {
    const Comparison c = Compare(operation, settings, image, rounds, busy);
    figures.push_back({name, c.Ratio(), Row(what, c)});
  };
  ratio("read_ratio", "Read, 1 ms per report", RawOperation::Read, frame, 0);
  ratio("write_ratio", "Write, 1 ms per report", RawOperation::Write, frame, 0);
  ratio("program_ratio", "Program, 1 ms per report", RawOperation::Program, frame, 0);
  ratio("program_write5_ratio", "Program, 1 ms per report, 5 ms write cycle",
        RawOperation::Program, frameAndWriteCycle, 0);
  ratio("loaded_read_ratio", "Read, 1 ms per report, two busy threads", RawOperation::Read,
        frame, 2);

  // The request counts are fixed per operation, 64 for a read and 128 for a program. The rate is
  // requests over the median time, so 128 in 40 ms gives 3200 per second.
  for (const auto& [name, operation, requests] :
       {std::tuple{"read_requests_per_s", RawOperation::Read, 64.0},
        std::tuple{"program_requests_per_s", RawOperation::Program, 128.0}}) {
    const Comparison c = Compare(operation, noDelay, image, rounds);
    const double perSecond = c.dorvane.Median() > 0 ? requests * 1000.0 / c.dorvane.Median() : 0;
    const double rawPerSecond = c.raw.Median() > 0 ? requests * 1000.0 / c.raw.Median() : 0;
    char what[96];
    std::snprintf(what, sizeof what, "%s, no delay (raw loop %.0f)",
                  operation == RawOperation::Read ? "Read requests/s" : "Program requests/s",
                  rawPerSecond);
    figures.push_back({name, perSecond, Line(what, perSecond, "")});
  }

  // The production line: a gang of four against one programmer, and a plug's first request.
  const bench::GangComparison gang = bench::CompareGang(image, rounds);
  // The targets, 1.15 and 1.05, appear only in the table line's met or missed verdict; --summary
  // prints the bare ratio.
  figures.push_back({"gang4_ratio", gang.Ratio(),
                     RatioLine("Program, four at once (over one), 1 ms", gang.four, gang.one,
                               gang.Ratio(), 1.15)});
  const bench::StationPartComparison part = bench::CompareStationPart(image, rounds);
  figures.push_back({"station_part_ratio", part.Ratio(),
                     RatioLine("Program, serial at 0x7F0, store (over bare)", part.station,
                               part.bare, part.Ratio(), 1.05)});
  // At least 50 samples for the plug time, whatever the rounds.
  const bench::StationSamples plug = bench::TimePlugToFirstRequest(image, std::max(50, rounds));
  {
    constexpr double kTarget = 20.0;
    // Same verdict as RatioLine: a median above 0 and at most 20 ms is met.
    char line[200];
    std::snprintf(line, sizeof line, "%-44s %9.2f ms (minimum %.2f)  target at most %.0f ms: %s",
                  "Plug to first request, --loop (median)", plug.Median(), plug.Minimum(),
                  kTarget, plug.Median() > 0 && plug.Median() <= kTarget ? "met" : "missed");
    figures.push_back({"plug_to_first_request_ms", plug.Median(), line});
  }

  const Samples stop = TimeStop(image, rounds);
  figures.push_back({"stop_ms", stop.Median(),
                     Line("Stop with a read pending (median ms)", stop.Median(), "ms")});
  const Silence silence = MeasureSilence(image, false);
  figures.push_back({"silent_wakeups_per_s", silence.wakeupsPerSecond,
                     Line("Silent programmer, wakeups per second", silence.wakeupsPerSecond, "")});
  figures.push_back({"silent_cpu_percent", silence.cpuPercent,
                     Line("Silent programmer, CPU", silence.cpuPercent, "%")});
  const Silence withLoop = MeasureSilence(image, true);
  figures.push_back({"silent_dialog_wakeups_per_s", withLoop.wakeupsPerSecond,
                     Line("Silent, dialog loop running, wakeups/s",
                          withLoop.wakeupsPerSecond, "")});
  figures.push_back({"silent_dialog_cpu_percent", withLoop.cpuPercent,
                     Line("Silent, dialog loop running, CPU", withLoop.cpuPercent, "%")});

  // --summary gives one name and value per line with three decimals; otherwise a header is
  // printed, then the rows built above.
  if (summary) {
    for (const Figure& figure : figures) std::printf("%s %.3f\n", figure.name.c_str(), figure.value);
  } else {
    std::printf("%-44s %9s %9s %9s %9s %7s\n", "ms (median, minimum)", "Dorvane", "min", "raw",
                "min", "ratio");
    for (const Figure& figure : figures) std::printf("%s\n", figure.table.c_str());
  }
  // Leaves the folder before removing it, so the process does not delete its own working
  // directory.
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(folder);
  return 0;
}
