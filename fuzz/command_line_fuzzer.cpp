// The command line's options. The input is the argument list, arguments parted by NUL bytes.
// What Run hands on lies within the ranges the usage text gives; an error always says what was
// wrong.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "job/numbers.h"
#include "job/options.h"
#include "files/image_file_name.h"
#include "fuzz/check.h"
#include "base/numbers.h"

namespace {

// Splits on each NUL byte and keeps empty words: "a\0\0b" gives "a", "", "b", and a trailing NUL
// gives a final empty argument; only an empty input gives no arguments at all.
std::vector<std::string> Arguments(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments;
  if (size == 0) return arguments;
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  arguments.push_back(word);
  return arguments;
}

// The options a Run was given, by name, read independently of the parser: the words that are
// another option's value are skipped.
std::vector<std::string> OptionsGiven(const std::vector<std::string>& arguments) {
  // A word after one of these, given without '=', is taken as its value and not read as an option,
  // so a value such as "-1" is not counted as an option given.
  static const std::vector<std::string> kTakeValues = {
      "--file",        "--vid",          "--pid",           "--readback",
      "--timeout",     "--sim-fill",     "--sim-seed",      "--sim-chunk",
      "--sim-report-bytes", "--sim-report-ms", "--sim-write-ms", "--sim-unplug-after",
      "--sim-dump",    "--sim-count",    "--range",         "--format",
      "--offset",      "--fill",         "--path",          "--log",
      "--keep",        "--protect",      "--backup",        "--expect-crc",
      "--serial",      "--serial-pool",  "--serial-start",  "--serial-step",
      "--serial-end",  "--serial-on-fail", "--serial-cmd",  "--station-db",
      "--serial-list", "--serial-cmd-timeout",
      "--records",     "--station",      "--operator",      "--since",
      "--pool",        "--lease",        "--port",          "--count",
      "--sim-parts",   "--sim-plug-ms",  "--sim-fault-every", "--sim-reply-bytes",
      "--job"};
  std::vector<std::string> given;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // Words shorter than two characters, and any not starting with '-', are values or operands;
    // "-" alone is skipped.
    if (word.size() < 2 || word[0] != '-') continue;
    const std::size_t equals = word.find('=');
    // Text before '=' is the name: "--range=0-7" gives "--range", whose value sits in the same
    // word, so the next word is not skipped.
    const std::string name = word.substr(0, equals);
    given.push_back(name);
    if (equals == std::string::npos &&
        std::find(kTakeValues.begin(), kTakeValues.end(), name) != kTakeValues.end()) {
      ++i;
    }
  }
  return given;
}

void CheckRun(const std::vector<std::string>& arguments, const job::Options& options) {
  const sim::SimulationOptions& sim = options.simulation;
  // Each check holds at once when its option was not given; the message arguments are evaluated
  // only when the condition fails, which means the option is set, so dereferencing it there is
  // sound.
  FUZZ_REQUIRE(!options.file || FitsImageFileName(*options.file),
               "--file of %zu characters", options.file->size());
  FUZZ_REQUIRE(!options.vendorId || base::ParseHexId(*options.vendorId), "--vid '%s'",
               options.vendorId->c_str());
  FUZZ_REQUIRE(!options.productId || base::ParseHexId(*options.productId), "--pid '%s'",
               options.productId->c_str());
  FUZZ_REQUIRE(!options.readbackFile || options.operation == job::Operation::Program,
               "--readback for another operation than program");
  // A timeout must be a finite number of seconds above zero and at most 1e6, so a NaN or infinity
  // parsed from text is a finding.
  FUZZ_REQUIRE(!options.timeoutSeconds ||
                   (std::isfinite(*options.timeoutSeconds) && *options.timeoutSeconds > 0 &&
                    *options.timeoutSeconds <= 1e6),
               "--timeout %g", *options.timeoutSeconds);
  // Ranges are inclusive and must lie within the 2048-byte image, 0x000 to 0x7FF; a reversed range
  // must have been refused.
  FUZZ_REQUIRE(!options.range ||
                   (options.range->first <= options.range->last && options.range->last <= 0x7FF),
               "--range 0x%X-0x%X", options.range->first, options.range->last);
  FUZZ_REQUIRE(!options.offset || *options.offset <= 0x7FF, "--offset 0x%X", *options.offset);
  FUZZ_REQUIRE(sim.count >= 1 && sim.count <= 8, "--sim-count %u", sim.count);
  FUZZ_REQUIRE(sim.chunk >= 1 && sim.chunk <= 31, "--sim-chunk %u", sim.chunk);
  FUZZ_REQUIRE(sim.reportBytes >= 1 && sim.reportBytes <= 64, "--sim-report-bytes %u",
               sim.reportBytes);
  FUZZ_REQUIRE(sim.reportDelayMs <= 60000, "--sim-report-ms %u", sim.reportDelayMs);
  FUZZ_REQUIRE(sim.writeDelayMs <= 60000, "--sim-write-ms %u", sim.writeDelayMs);
  FUZZ_REQUIRE(!sim.unplugAfterReports || *sim.unplugAfterReports <= 1000000000u,
               "--sim-unplug-after %u", *sim.unplugAfterReports);
  // The names seen in the argument list are checked against the parse: list takes none of --file,
  // --readback and --timeout, and any --simulate or --sim- option must have turned the simulation
  // on.
  const std::vector<std::string> given = OptionsGiven(arguments);
  bool simulationAsked = false;
  for (const std::string& name : given) {
    FUZZ_REQUIRE(options.operation != job::Operation::List ||
                     (name != "--file" && name != "--readback" && name != "--timeout"),
                 "list with %s", name.c_str());
    // Any simulation option asks for the simulated programmer.
    simulationAsked |= name == "--simulate" || name.rfind("--sim-", 0) == 0;
  }
  FUZZ_REQUIRE(!simulationAsked || sim.enabled, "a simulation option without the simulation");
}

}  // namespace

// Each input is one parse: a Run is checked against its options, an Error must carry text, and
// Help and Version need nothing more; libFuzzer expects 0 back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> arguments = Arguments(data, size);
  const job::ParseResult result = job::ParseCommandLine(arguments);
  switch (result.outcome) {
    case job::ParseOutcome::Run:
      CheckRun(arguments, result.options);
      break;
    case job::ParseOutcome::Error:
      FUZZ_REQUIRE(!result.error.empty(), "an error without text");
      break;
    case job::ParseOutcome::Help:
    case job::ParseOutcome::Version:
      break;
  }
  return 0;
}
