#include "sim/uhid/tool_options.h"

#include <cctype>

#include "cli/numbers.h"
#include "sim/uhid/report_framing.h"

namespace sim::uhid {
namespace {

constexpr unsigned kMaxDelayMs = 60000;
constexpr unsigned kMaxChunk = 31;  // the reply's count field holds five bits

using Apply = std::string (*)(ToolOptions& options, const std::string& value);

struct OptionSpec {
  const char* name;
  bool takesValue;
  Apply apply;
};

std::string Malformed(const char* option, const std::string& value, const char* wanted) {
  return std::string(option) + " needs " + wanted + ", not '" + value + "'";
}

std::string SetDecimal(unsigned& target, const char* option, const std::string& value,
                       unsigned low, unsigned high, const char* wanted) {
  const std::optional<unsigned> number = cli::ParseDecimal(value, low, high);
  if (!number) return Malformed(option, value, wanted);
  target = *number;
  return {};
}

// One to four hexadecimal digits, with or without 0x: a typo never selects another device.
std::string SetUsbId(std::uint16_t& target, const char* option, const std::string& value) {
  std::string digits = value;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
  }
  bool valid = !digits.empty() && digits.size() <= 4;
  unsigned id = 0;
  for (char c : digits) {
    const auto digit = static_cast<unsigned char>(c);
    if (!std::isxdigit(digit)) {
      valid = false;
      break;
    }
    id = id * 16 + static_cast<unsigned>(std::isdigit(digit) ? digit - '0'
                                                             : std::tolower(digit) - 'a' + 10);
  }
  if (!valid) return Malformed(option, value, "one to four hexadecimal digits");
  target = static_cast<std::uint16_t>(id);
  return {};
}

const OptionSpec kOptions[] = {
    {"--vid", true,
     [](ToolOptions& o, const std::string& v) { return SetUsbId(o.vendorId, "--vid", v); }},
    {"--pid", true,
     [](ToolOptions& o, const std::string& v) { return SetUsbId(o.productId, "--pid", v); }},
    {"--sim-fill", true,
     [](ToolOptions& o, const std::string& v) {
       const std::optional<std::uint8_t> fill = cli::ParseHexByte(v);
       if (!fill) return Malformed("--sim-fill", v, "a hexadecimal byte from 00 to FF");
       o.simulation.fill = *fill;
       return std::string();
     }},
    {"--sim-seed", true,
     [](ToolOptions& o, const std::string& v) {
       o.simulation.seedFile = v;
       return std::string();
     }},
    {"--sim-chunk", true,
     [](ToolOptions& o, const std::string& v) {
       return SetDecimal(o.simulation.chunk, "--sim-chunk", v, 1, kMaxChunk,
                         "a whole number from 1 to 31");
     }},
    {"--sim-report-bytes", true,
     [](ToolOptions& o, const std::string& v) {
       return SetDecimal(o.simulation.reportBytes, "--sim-report-bytes", v, 1, kMaxReportBytes,
                         "a whole number of bytes from 1 to 64");
     }},
    {"--sim-report-ms", true,
     [](ToolOptions& o, const std::string& v) {
       return SetDecimal(o.simulation.reportDelayMs, "--sim-report-ms", v, 0, kMaxDelayMs,
                         "a whole number of milliseconds from 0 to 60000");
     }},
    {"--sim-write-ms", true,
     [](ToolOptions& o, const std::string& v) {
       return SetDecimal(o.simulation.writeDelayMs, "--sim-write-ms", v, 0, kMaxDelayMs,
                         "a whole number of milliseconds from 0 to 60000");
     }},
    {"--sim-silent", false,
     [](ToolOptions& o, const std::string&) {
       o.simulation.silent = true;
       return std::string();
     }},
    {"--sim-write-protect", false,
     [](ToolOptions& o, const std::string&) {
       o.simulation.writeProtected = true;
       return std::string();
     }},
    {"--sim-unplug-after", true,
     [](ToolOptions& o, const std::string& v) {
       unsigned reports = 0;
       std::string error = SetDecimal(reports, "--sim-unplug-after", v, 1, 1000000000,
                                      "a whole number of reports from 1 on");
       if (error.empty()) o.simulation.unplugAfterReports = reports;
       return error;
     }},
    {"--sim-dump", true,
     [](ToolOptions& o, const std::string& v) {
       o.simulation.dumpFile = v;
       return std::string();
     }},
};

const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& spec : kOptions) {
    if (name == spec.name) return &spec;
  }
  return nullptr;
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
  result.options.simulation.enabled = true;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word == "--help" || word == "-h") {
      result.outcome = ToolParseOutcome::Help;
      return result;
    }
    if (word == "--version") {
      result.outcome = ToolParseOutcome::Version;
      return result;
    }
    if (word.size() < 2 || word[0] != '-') return Error("unexpected argument '" + word + "'");
    // Both "--sim-dump PATH" and "--sim-dump=PATH".
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const OptionSpec* spec = FindOption(name);
    if (spec == nullptr) return Error("unknown option '" + name + "'");
    std::string value;
    if (spec->takesValue) {
      if (equals != std::string::npos) {
        value = word.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      } else {
        return Error(name + " needs a value");
      }
    } else if (equals != std::string::npos) {
      return Error(name + " takes no value");
    }
    if (std::string error = spec->apply(result.options, value); !error.empty()) {
      return Error(error);
    }
  }
  result.outcome = ToolParseOutcome::Run;
  return result;
}

const char* ToolUsageText() {
  return "Usage:\n"
         "  dorvane-sim [--vid HEX] [--pid HEX] [simulation options]\n"
         "  dorvane-sim --help | --version\n"
         "\n"
         "Presents the simulated programmer as a HID device through /dev/uhid, prints the\n"
         "/dev/hidrawN it became, and runs until it is stopped (Ctrl-C or SIGTERM). It needs\n"
         "the uhid module and root, or read and write access to /dev/uhid.\n"
         "\n"
         "Options:\n"
         "  --vid HEX              vendor ID, one to four hexadecimal digits (default 1209)\n"
         "  --pid HEX              product ID, one to four hexadecimal digits (default 0001)\n"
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
         "\n"
         "Exit status: 0 stopped, 1 the device could not be made (the reason is on standard\n"
         "error) or the dump could not be written, 2 bad usage.\n";
}

}  // namespace sim::uhid
