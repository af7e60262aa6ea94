/*
 * Parses dorvane-sim's command line into ToolOptions. The word loop spots help and version and
 * cuts each option's name at '='. TakeOption handles --vid, --pid and --port itself, while any
 * other name goes to the shared simulation option table with this tool's rules. Helpers return an
 * error text, empty on success, and the first error ends parsing. The simulation options are
 * checked together only after every word is read.
 */
#include "sim/uhid/tool_options.h"

#include <algorithm>

#include "base/numbers.h"

namespace sim::uhid {
namespace {

// What dorvane-sim does not do as the in-process simulation does: its device must appear in the
// kernel before it can be unplugged, and it is one port (its parts come one after another).
constexpr SimulationOptionRules kRules{
    1,
    "--sim-count does not apply to dorvane-sim: it presents one programmer (start one "
    "dorvane-sim for each)",
    nullptr,
    // A short reply reaches the kernel at the report's full length; the faults come one at a
    // time to one port.
    "applies to dorvane-cli's in-process simulation only"};

// Leaves target unchanged when the value does not parse; the empty return means taken.
std::string SetUsbId(std::uint16_t& target, const char* option, const std::string& value) {
  const std::optional<std::uint16_t> id = base::ParseHexId(value);
  if (!id) return Malformed(option, value, "one to four hexadecimal digits");
  target = *id;
  return {};
}

// The kernel keeps 63 characters of a physical path; a port is typed after --port and printed
// in columns.
constexpr std::size_t kMaxPortLength = 63;

std::string SetPort(std::string& target, const std::string& value) {
  // Excludes blanks, control characters and any byte beyond '~', whether char is signed or not:
  // 'bench 1' is refused for its blank.
  const bool printable = std::all_of(value.begin(), value.end(),
                                     [](char c) { return c > ' ' && c <= '~'; });
  // all_of is true for an empty value, so the empty case is caught only here.
  if (value.empty() || value.size() > kMaxPortLength || !printable) {
    return Malformed("--port", value, "1 to 63 printable characters without blanks");
  }
  target = value;
  return {};
}

// --vid, --pid and --port, else a simulation option; the error text, empty when it was taken.
std::string TakeOption(const std::vector<std::string>& arguments, std::size_t& i,
                       const std::string& name, ToolOptions& options) {
  std::string value;
  if (name == "--vid" || name == "--pid") {
    // `i` is passed on by reference, so the parse loop resumes from the index TakeOptionValue
    // leaves.
    if (std::string error = TakeOptionValue(arguments, i, true, value); !error.empty()) {
      return error;
    }
    // One helper serves both IDs; the option's name picks which field it sets.
    return SetUsbId(name == "--vid" ? options.vendorId : options.productId, name.c_str(), value);
  }
  if (name == "--port") {
    if (std::string error = TakeOptionValue(arguments, i, true, value); !error.empty()) {
      return error;
    }
    return SetPort(options.port, value);
  }
  const SimulationOption* option = FindSimulationOption(name);
  // Any name the table lacks, such as '-x', ends here.
  if (option == nullptr) return "unknown option '" + name + "'";
  if (std::string error = TakeOptionValue(arguments, i, option->takesValue, value);
      !error.empty()) {
    return error;
  }
  // apply gets kRules, the limits that set this tool apart from the in-process simulation.
  return option->apply(options.simulation, value, kRules);
}

ToolParseResult Error(std::string text) {
  ToolParseResult result;
  result.outcome = ToolParseOutcome::Error;
  result.error = std::move(text);
  return result;
}

}  // namespace

ToolParseResult ParseToolCommandLine(const std::vector<std::string>& arguments) {
  ToolParseResult result;
  // Always on: this tool is nothing but the simulation.
  result.options.simulation.enabled = true;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // Help and version win where they stand, but only if the words before them parsed: '--help
    // --bogus' prints help, while '--bogus --help' is an error.
    if (word == "--help" || word == "-h") {
      result.outcome = ToolParseOutcome::Help;
      return result;
    }
    if (word == "--version") {
      result.outcome = ToolParseOutcome::Version;
      return result;
    }
    // A bare word or a lone '-' is refused.
    if (word.size() < 2 || word[0] != '-') return Error("unexpected argument '" + word + "'");
    // Both "--sim-dump PATH" and "--sim-dump=PATH".
    const std::string name = word.substr(0, word.find('='));
    if (std::string error = TakeOption(arguments, i, name, result.options); !error.empty()) {
      return Error(error);
    }
  }
  // Cross-option checks run once all words are read, so the options' order on the line does not
  // matter to them.
  if (std::string error = CheckSimulationOptions(result.options.simulation); !error.empty()) {
    return Error(error);
  }
  result.outcome = ToolParseOutcome::Run;
  return result;
}

// The exit statuses listed last match main's constants 0, 1 and 2.
const char* ToolUsageText() {
  return "Usage:\n"
         "  dorvane-sim [--vid HEX] [--pid HEX] [--port NAME] [--format FORMAT]\n"
         "              [simulation options]\n"
         "  dorvane-sim --help | --version\n"
         "\n"
         "Presents the simulated programmer as a HID device through /dev/uhid, prints the\n"
         "/dev/hidrawN it became, and runs until it is stopped (Ctrl-C or SIGTERM). With\n"
         "--sim-parts it presents parts one after another on its port instead, each pulled\n"
         "once the host has closed it after a command (or it unplugged itself), prints each\n"
         "part's node, and ends after the last one. It needs the uhid module and root, or\n"
         "read and write access to /dev/uhid.\n"
         "\n"
         "Options:\n"
         "  --vid HEX              vendor ID, one to four hexadecimal digits (default 1209)\n"
         "  --pid HEX              product ID, one to four hexadecimal digits (default 0001)\n"
         "  --port NAME            the physical path the device announces, which dorvane-cli\n"
         "                         shows as its port (default: dorvane-sim/PID)\n"
         "  --format FORMAT        text, bin or ihex, for the seed and dump files (default: by\n"
         "                         their names: .bin binary, .hex and .ihex Intel HEX, else text)\n"
         "  --sim-fill HEX         contents of the erased EEPROM (default FF)\n"
         "  --sim-seed FILE        initial contents from an image file\n"
         "  --sim-chunk N          at most N data bytes per reply, 1 to 31 (default 16)\n"
         "  --sim-report-bytes N   bytes per input and output report, 1 to 64 (default 64)\n"
         "  --sim-report-ms N      delay per report in milliseconds (default 0)\n"
         "  --sim-write-ms N       delay per write request in milliseconds (default 0)\n"
         "  --sim-silent           never answers\n"
         "  --sim-write-protect    acknowledges writes, keeps its contents\n"
         "  --sim-unplug-after N   the device is destroyed (unplugged) after N reports\n"
         "  --sim-dump FILE        on exit, the EEPROM's 2048 bytes as an image file\n"
         "  --sim-parts N          N parts one after another (erased, or the seed's contents)\n"
         "  --sim-plug-ms N        pause before each part goes in, the first too (default 50)\n"
         "  --sim-fault-every N    the fault options apply to every Nth part only\n"
         "\n"
         "Exit status: 0 stopped, or every part pulled; 1 a device could not be made (the\n"
         "reason is on standard error) or the dump could not be written; 2 bad usage.\n";
}

}  // namespace sim::uhid
