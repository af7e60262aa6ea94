/*
 * Parses the simulated programmer's command-line options from one table, kOptions. Each entry
 * names an option, says whether it takes a value and whether it turns simulation on, and points at
 * the function that stores it. A caller finds an entry with FindSimulationOption, gets its value
 * with TakeOptionValue and applies it under its program's rules; each apply returns an error text,
 * empty on success. CheckSimulationOptions runs once every option is in, to refuse combinations no
 * single option can see. TakeSimulationOptions chains these steps for the desktop dialog.
 */
#include "sim/options/simulation_options.h"

#include "base/numbers.h"

namespace sim {
namespace {

constexpr unsigned kMaxDelayMs = 60000;
constexpr unsigned kMaxChunk = 31;        // the reply's count field holds five bits
constexpr unsigned kMaxReportBytes = 64;  // a full-speed device's largest report
constexpr unsigned kMaxProgrammers = 8;
constexpr unsigned kMaxUnplugReports = 1000000000;
constexpr unsigned kMaxParts = 1000000;

using Rules = SimulationOptionRules;

// A value that is not a number or lies outside low..high leaves target as it was and returns a
// message in Malformed's form.
std::string SetDecimal(unsigned& target, const char* option, const std::string& value,
                       unsigned low, unsigned high, const char* wanted) {
  const std::optional<unsigned> number = base::ParseDecimal(value, low, high);
  if (!number) return Malformed(option, value, wanted);
  target = *number;
  return {};
}

std::string SetUnplugAfter(SimulationOptions& o, const std::string& v, const Rules& rules) {
  unsigned reports = 0;
  // Example: with firstUnplugReport 1, the message asks for a whole number of reports from 1 on;
  // the same number is the parse's lower bound.
  const std::string wanted =
      rules.firstUnplugReport == 0
          ? std::string("a whole number of reports")
          : "a whole number of reports from " + std::to_string(rules.firstUnplugReport) + " on";
  std::string error = SetDecimal(reports, "--sim-unplug-after", v, rules.firstUnplugReport,
                                 kMaxUnplugReports, wanted.c_str());
  if (error.empty()) o.unplugAfterReports = reports;
  return error;
}

std::string SetCount(SimulationOptions& o, const std::string& v, const Rules& rules) {
  // A program that refuses the option returns its reason as the error, whatever the value.
  if (rules.countRefused != nullptr) return rules.countRefused;
  return SetDecimal(o.count, "--sim-count", v, 1, kMaxProgrammers,
                    "a whole number of programmers from 1 to 8");
}

const SimulationOption kOptions[] = {
    {"--simulate", false, true,
     [](SimulationOptions&, const std::string&, const Rules&) { return std::string(); }},
    {"--format", true, false,
     [](SimulationOptions& o, const std::string& v, const Rules&) {
       o.format = ImageFormatNamed(v);
       if (!o.format) return Malformed("--format", v, "text, bin or ihex");
       return std::string();
     }},
    {"--sim-fill", true, true,
     [](SimulationOptions& o, const std::string& v, const Rules&) {
       const std::optional<std::uint8_t> fill = base::ParseHexByte(v);
       if (!fill) return Malformed("--sim-fill", v, "a hexadecimal byte from 00 to FF");
       o.fill = *fill;
       return std::string();
     }},
    {"--sim-seed", true, true,
     [](SimulationOptions& o, const std::string& v, const Rules&) {
       // Only the path is kept; SimulatedProgrammerSettings opens and parses the file later.
       o.seedFile = v;
       return std::string();
     }},
    {"--sim-chunk", true, true,
     [](SimulationOptions& o, const std::string& v, const Rules&) {
       return SetDecimal(o.chunk, "--sim-chunk", v, 1, kMaxChunk, "a whole number from 1 to 31");
     }},
    {"--sim-report-bytes", true, true,
     [](SimulationOptions& o, const std::string& v, const Rules&) {
       return SetDecimal(o.reportBytes, "--sim-report-bytes", v, 1, kMaxReportBytes,
                         "a whole number of bytes from 1 to 64");
     }},
    {"--sim-report-ms", true, true,
     [](SimulationOptions& o, const std::string& v, const Rules&) {
       return SetDecimal(o.reportDelayMs, "--sim-report-ms", v, 0, kMaxDelayMs,
                         "a whole number of milliseconds from 0 to 60000");
     }},
    {"--sim-write-ms", true, true,
     [](SimulationOptions& o, const std::string& v, const Rules&) {
       return SetDecimal(o.writeDelayMs, "--sim-write-ms", v, 0, kMaxDelayMs,
                         "a whole number of milliseconds from 0 to 60000");
     }},
    {"--sim-silent", false, true,
     [](SimulationOptions& o, const std::string&, const Rules&) {
       o.silent = true;
       return std::string();
     }},
    {"--sim-write-protect", false, true,
     [](SimulationOptions& o, const std::string&, const Rules&) {
       o.writeProtected = true;
       return std::string();
     }},
    {"--sim-unplug-after", true, true, SetUnplugAfter},
    {"--sim-reply-bytes", true, true,
     [](SimulationOptions& o, const std::string& v, const Rules& rules) {
       // When the rules carry an inProcessOnly reason, the option is refused with that reason
       // after its name, before the value is parsed.
       if (rules.inProcessOnly != nullptr) return "--sim-reply-bytes " + std::string(rules.inProcessOnly);
       unsigned bytes = 0;
       std::string error = SetDecimal(bytes, "--sim-reply-bytes", v, 0, kMaxReportBytes,
                                      "a whole number of bytes from 0 to 64");
       // replyBytes gets a value only on success, and FaultsGiven counts it as a fault once it has
       // one.
       if (error.empty()) o.replyBytes = bytes;
       return error;
     }},
    {"--sim-dump", true, true,
     [](SimulationOptions& o, const std::string& v, const Rules&) {
       o.dumpFile = v;
       return std::string();
     }},
    {"--sim-count", true, true, SetCount},
    {"--sim-parts", true, true,
     [](SimulationOptions& o, const std::string& v, const Rules& rules) {
       // The three part options share one refusal text, so any one of them draws it.
       if (rules.partsRefused != nullptr) return std::string(rules.partsRefused);
       return SetDecimal(o.parts, "--sim-parts", v, 1, kMaxParts,
                         "a whole number of parts from 1 to 1000000");
     }},
    {"--sim-plug-ms", true, true,
     [](SimulationOptions& o, const std::string& v, const Rules& rules) {
       if (rules.partsRefused != nullptr) return std::string(rules.partsRefused);
       return SetDecimal(o.plugMs, "--sim-plug-ms", v, 0, kMaxDelayMs,
                         "a whole number of milliseconds from 0 to 60000");
     }},
    {"--sim-fault-every", true, true,
     [](SimulationOptions& o, const std::string& v, const Rules& rules) {
       if (rules.partsRefused != nullptr) return std::string(rules.partsRefused);
       return SetDecimal(o.faultEvery, "--sim-fault-every", v, 1, kMaxParts,
                         "a whole number of parts from 1 to 1000000");
     }},
    {"--sim-faults-in-turn", false, true,
     [](SimulationOptions& o, const std::string&, const Rules& rules) {
       if (rules.partsRefused != nullptr) return std::string(rules.partsRefused);
       if (rules.inProcessOnly != nullptr) {
         return "--sim-faults-in-turn " + std::string(rules.inProcessOnly);
       }
       o.faultsInTurn = true;
       return std::string();
     }},
};

}  // namespace

std::string Malformed(const char* option, const std::string& value, const char* wanted) {
  // Example: --sim-chunk with 40 gives "--sim-chunk needs a whole number from 1 to 31, not '40'".
  return std::string(option) + " needs " + wanted + ", not '" + value + "'";
}

unsigned FaultsGiven(const SimulationOptions& options) {
  // Counts the four fault settings that are on; 0 means no fault was given.
  return unsigned{options.silent} + unsigned{options.writeProtected} +
         unsigned{options.unplugAfterReports.has_value()} +
         unsigned{options.replyBytes.has_value()};
}

std::string CheckSimulationOptions(const SimulationOptions& options) {
  const bool fault = FaultsGiven(options) != 0;
  // The checks run in this order and the first that fails is returned. For example,
  // --sim-fault-every 3 without --sim-parts stops at the second check, even when no fault is
  // given.
  if (options.faultsInTurn && options.faultEvery == 0) {
    return "--sim-faults-in-turn needs --sim-fault-every: it shares out the faulty parts";
  }
  if (options.faultEvery != 0 && options.parts == 0) {
    return "--sim-fault-every needs --sim-parts: it counts the parts plugged in";
  }
  if (options.parts != 0 && options.dumpFile) {
    return "--sim-dump does not apply to --sim-parts: the parts are pulled with their contents";
  }
  if (options.faultEvery != 0 && !fault) {
    return "--sim-fault-every needs a fault to apply: --sim-write-protect, --sim-silent, "
           "--sim-unplug-after or --sim-reply-bytes";
  }
  return {};
}

const SimulationOption* FindSimulationOption(const std::string& name) {
  // Names must match exactly, so callers strip any =VALUE before the lookup.
  for (const SimulationOption& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

std::string TakeOptionValue(const std::vector<std::string>& arguments, std::size_t& i,
                            bool takesValue, std::string& value) {
  const std::string& word = arguments[i];
  // The name is everything before the first '=' and is used in both error texts.
  const std::size_t equals = word.find('=');
  const std::string name = word.substr(0, equals);
  if (!takesValue) {
    // A flag written with '=' is refused even when nothing follows it: --sim-silent= gives
    // "--sim-silent takes no value".
    return equals != std::string::npos ? name + " takes no value" : std::string();
  }
  // --sim-chunk=8 gives 8 and leaves i in place. --sim-chunk 8 takes the next word and moves i
  // onto it, so the caller's loop skips that word.
  if (equals != std::string::npos) {
    value = word.substr(equals + 1);
  } else if (i + 1 < arguments.size()) {
    value = arguments[++i];
  } else {
    return name + " needs a value";
  }
  return {};
}

std::string TakeSimulationOptions(const std::vector<std::string>& arguments,
                                  SimulationOptions& simulation, std::vector<std::string>& rest) {
  // The options are gathered in a local copy, so `simulation` changes only when every word was
  // taken.
  SimulationOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    const SimulationOption* option = FindSimulationOption(word.substr(0, word.find('=')));
    if (option == nullptr) {
      // Words that are not simulation options pass to rest in their original order.
      rest.push_back(word);
      continue;
    }
    std::string value;
    if (std::string error = TakeOptionValue(arguments, i, option->takesValue, value);
        !error.empty()) {
      return error;
    }
    // The dialog takes one programmer that stays.
    constexpr SimulationOptionRules kDialog{0, nullptr,
                                            "the dialog's simulated programmer is one that stays"};
    // Each value is applied as soon as it is taken, so the first bad value ends the scan. enabled
    // is set only by options that ask for simulation, so --format alone leaves it off.
    if (std::string error = option->apply(options, value, kDialog); !error.empty()) return error;
    options.enabled |= option->asksForSimulation;
  }
  simulation = options;
  return {};
}

}  // namespace sim
