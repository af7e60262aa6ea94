/*
 * Turns the command line into Options. ParseCommandLine first refuses a --station-db password
 * typed on the line. It then expands each --job file into its words in place and folds the jobs'
 * names, beeps, hashes and refusals into the result. Next it walks the words: a word starting with
 * a dash goes to TakeOption, which tries the own table kOptions, then the station table, the guard
 * table and the simulation options. A bare word must be one of kOperations. After the walk, a
 * fixed series of checks runs, and the first error found is the result. OptionTakesValue and
 * CheckOptionValue let ReadJobFile check a job file's keys and values through these same tables.
 */
#include "job/options.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "job/job_file.h"
#include "job/numbers.h"
#include "job/port_refusal.h"
#include "job/station_option_table.h"
#include "files/image_file_name.h"
#include "files/transfer_log.h"
#include "base/numbers.h"
#include "station/connection_string.h"

namespace job {
namespace {

// --timeout's upper bound, passed to ParseSeconds. A larger value gets the malformed-value error,
// not a clamp.
constexpr double kMaxTimeoutSeconds = 1e6;
// --count's upper bound. Its error text spells out "1000000000", so a change here needs that text
// changed too.
constexpr unsigned kMaxParts = 1000000000;

// Fills in one option; returns the error text, empty when the value was taken.
using Apply = std::string (*)(Options& options, const std::string& value);

// The command line's own options; the simulation options (and --format) are the shared
// table's (sim/options).
struct OptionSpec {
  const char* name;
  // Passed to sim::TakeOptionValue to say whether the option needs a value. OptionTakesValue also
  // reports it, and ReadJobFile uses that report to tell flags ("loop = true") from keys with
  // values.
  bool takesValue;
  // Checked in ParseCommandLine only for list, against every own option given. CheckApplies skips
  // list for this reason.
  bool notForList;    // means nothing to `list`
  Apply apply;
};

using sim::Malformed;

// FindOption searches these entries in order with exact names. Only options from this table are
// recorded in `given`, so only they take part in the list check.
const OptionSpec kOptions[] = {
    {"--file", true, true,
     [](Options& o, const std::string& v) {
       // The dialog's box would hold only the first characters: another file's name.
       if (!FitsImageFileName(v)) {
         // The length test comes before the value is stored, so a name that is too long leaves
         // o.file unset.
         return std::string("--file is longer than the ") +
                std::to_string(IMAGE_FILE_NAME_MAX_LENGTH) +
                " characters the dialog's file name box holds";
       }
       o.file = v;
       return std::string();
     }},
    {"--vid", true, false,
     [](Options& o, const std::string& v) {
       // Only the text is checked here. vendorId keeps the word as typed ("0x1209" or "1209"), not
       // the parsed number.
       if (!base::ParseHexId(v)) return Malformed("--vid", v, "one to four hexadecimal digits");
       o.vendorId = v;
       return std::string();
     }},
    {"--pid", true, false,
     [](Options& o, const std::string& v) {
       if (!base::ParseHexId(v)) return Malformed("--pid", v, "one to four hexadecimal digits");
       o.productId = v;
       return std::string();
     }},
    {"--readback", true, true,
     [](Options& o, const std::string& v) { o.readbackFile = v; return std::string(); }},
    {"--timeout", true, true,
     [](Options& o, const std::string& v) {
       // ParseSeconds refuses zero, exponents, signs and values above kMaxTimeoutSeconds. "0",
       // "1e3" and "2000000" all get this message.
       const std::optional<double> seconds = ParseSeconds(v, kMaxTimeoutSeconds);
       if (!seconds) return Malformed("--timeout", v, "a positive number of seconds");
       o.timeoutSeconds = seconds;
       return std::string();
     }},
    {"--range", true, true,
     [](Options& o, const std::string& v) {
       const auto range = ParseAddressRange(v);
       // Swaps the two sides around the first dash, so "1FF-100" is tried as "100-1FF". Without a
       // dash, find gives npos, and npos + 1 wraps to 0, so "100" becomes "100-100", which parses.
       // The dash test in the next line keeps that case out of the "reversed" wording.
       const auto reversed = ParseAddressRange(v.substr(v.find('-') + 1) + "-" +
                                               v.substr(0, v.find('-')));
       // "1FF-100" gets the reversed message. "800-100" gets the malformed one, because neither
       // order parses.
       if (!range && v.find('-') != std::string::npos && reversed) {
         return "--range '" + v + "' is reversed: FIRST must not lie past LAST";
       }
       if (!range) {
         return Malformed("--range", v, "FIRST-LAST, hexadecimal addresses from 000 to 7FF");
       }
       o.range = AddressRange{range->first, range->second};
       return std::string();
     }},
    {"--offset", true, true,
     [](Options& o, const std::string& v) {
       // offset is written before it is checked. On failure it is left empty, and only the error
       // is returned.
       o.offset = ParseAddress(v);
       if (!o.offset) return Malformed("--offset", v, "a hexadecimal address from 000 to 7FF");
       return std::string();
     }},
    {"--fill", true, true,
     [](Options& o, const std::string& v) {
       // Same order as --offset: the field is set, then tested. "100" or "G0" leave fill empty and
       // give the error.
       o.fill = base::ParseHexByte(v);
       if (!o.fill) return Malformed("--fill", v, "a hexadecimal byte from 00 to FF");
       return std::string();
     }},
    {"--changed-only", false, true,
     [](Options& o, const std::string&) { o.changedOnly = true; return std::string(); }},
    {"--path", true, true,
     [](Options& o, const std::string& v) {
       // An empty value is the only path refused here. Whether the device exists is not checked at
       // this point.
       if (v.empty()) return std::string("--path needs a device path, as list shows it");
       o.devicePath = v;
       return std::string();
     }},
    {"--port", true, true,
     [](Options& o, const std::string& v) {
       if (v.empty()) return std::string("--port needs a port name, as list shows it");
       // A repeated port is dropped, and the order of first mention is kept. The usage text uses
       // that order: the first of them present is chosen.
       if (std::find(o.ports.begin(), o.ports.end(), v) == o.ports.end()) o.ports.push_back(v);
       return std::string();
     }},
    {"--wait", false, true,
     [](Options& o, const std::string&) { o.wait = true; return std::string(); }},
    {"--loop", false, true,
     [](Options& o, const std::string&) { o.loop = true; return std::string(); }},
    {"--count", true, true,
     [](Options& o, const std::string& v) {
       // The bounds 1 and kMaxParts go to base::ParseDecimal, and the message repeats them. "0"
       // and "1000000001" are both refused.
       const std::optional<unsigned> parts = base::ParseDecimal(v, 1, kMaxParts);
       if (!parts) return Malformed("--count", v, "a whole number of parts from 1 to 1000000000");
       o.count = parts;
       return std::string();
     }},
    {"--all", false, true,
     [](Options& o, const std::string&) { o.all = true; return std::string(); }},
    {"--quiet", false, false,
     [](Options& o, const std::string&) { o.quiet = true; return std::string(); }},
    {"--progress", false, true,
     [](Options& o, const std::string&) { o.progress = true; return std::string(); }},
    {"--json", false, false,
     [](Options& o, const std::string&) { o.json = true; return std::string(); }},
    {"--log", true, true,
     [](Options& o, const std::string& v) {
       // Only an empty name is refused. Whether the file can be written is not checked here.
       if (v.empty()) return std::string("--log needs a file name");
       o.logFile = v;
       return std::string();
     }},
    {"--log-dir", true, true,
     [](Options& o, const std::string& v) {
       // Only an empty folder name is refused here.
       if (v.empty()) return std::string("--log-dir needs a folder name");
       o.logDir = v;
       return std::string();
     }},
};

// Shown in the unknown-operation and missing-operation errors. It must name the same words as
// kOperations.
constexpr const char* kOperationWords =
    "read, write, program, verify, blank-check, erase, list, records or serials";

struct OperationWord {
  const char* word;
  Operation operation;
};
// The one table between words and operations. FindOperation reads it forward and OperationWordOf
// reads it backward. OperationName holds the same words in a switch, so the two must be kept in
// step.
constexpr OperationWord kOperations[] = {
    {"read", Operation::Read},       {"write", Operation::Write},
    {"program", Operation::Program}, {"verify", Operation::Verify},
    {"blank-check", Operation::BlankCheck}, {"erase", Operation::Erase},
    {"list", Operation::List},       {"records", Operation::Records},
    {"serials", Operation::Serials},
};

// Options that only some operations take: the error for one given to another, else empty.
std::string CheckApplies(const Options& o, Operation operation) {
  using enum Operation;
  // One rule per option that only some operations take: whether it was given, its name, the
  // operations it goes with, and the words used in the message.
  const struct {
    bool given;
    const char* option;
    std::vector<Operation> operations;
    const char* which;
  } rules[] = {
      {o.readbackFile.has_value(), "--readback", {Program}, "program only"},
      {o.range.has_value(), "--range", {Read, BlankCheck, Erase}, "read, blank-check and erase"},
      {o.offset.has_value(), "--offset", {Write, Program, Verify}, "write, program and verify"},
      {o.fill.has_value(), "--fill", {Erase}, "erase only"},
      {o.changedOnly, "--changed-only", {Write, Program}, "write and program"},
      {o.file.has_value(), "--file", {Read, Write, Program, Verify},
       "read, write, program and verify"},
  };
  // Rules are tried in table order and the first one broken is the error. --readback with --range
  // on read reports --readback, because only program takes it.
  for (const auto& rule : rules) {
    // List is skipped here because ParseCommandLine checks list separately through notForList. An
    // option that was not given never fails. For example, --fill with write gives "--fill applies
    // to erase only".
    if (!rule.given || operation == List) continue;
    if (std::find(rule.operations.begin(), rule.operations.end(), operation) ==
        rule.operations.end()) {
      return std::string(rule.option) + " applies to " + rule.which;
    }
  }
  return {};
}

// --loop, --count and --all: what they go with.
std::string CheckStation(const Options& o, Operation operation) {
  using enum Operation;
  // This test runs first, so --count with --all but no --loop fails here, not as a loop/all
  // conflict.
  if (o.count && !o.loop) return "--count applies to --loop only";
  if (!o.loop && !o.all) return {};
  // which names the option given, for the messages below. When both are given, the next line
  // reports the conflict before `which` is used.
  const char* which = o.loop ? "--loop" : "--all";
  if (o.loop && o.all) return "--loop and --all do not go together: give one of them";
  // Loop and all run an operation on parts at ports. list, records and serials do not touch a
  // part, so they are refused with the word the user typed.
  if (operation == List || operation == Records || operation == Serials) {
    return std::string(which) + " does not apply to " + OperationWordOf(operation);
  }
  // A device path names one device, while loop and all choose among ports. Only --port is accepted
  // with them.
  if (o.devicePath) return std::string(which) + " chooses programmers by --port, not --path";
  if (o.simulation.dumpFile) return std::string("--sim-dump does not apply to ") + which;
  return {};
}

// Linear search by exact name over kOptions, giving nullptr for any other name.
const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& spec : kOptions) {
    if (name == spec.name) return &spec;
  }
  return nullptr;
}

// Exact, case-sensitive match against kOperations. "Read" is no operation.
std::optional<Operation> FindOperation(const std::string& word) {
  for (const OperationWord& entry : kOperations) {
    if (word == entry.word) return entry.operation;
  }
  return std::nullopt;
}

// Takes the option at arguments[i] (named `name`) and its value, from the command line's own
// table or the simulation options'; the error text, empty when it was taken.
std::string TakeOption(const std::vector<std::string>& arguments, std::size_t& i,
                       const std::string& name, Options& options,
                       std::vector<const OptionSpec*>& given) {
  // Filled by sim::TakeOptionValue for options that take a value. The same string is passed to
  // apply for flags, which ignore it.
  std::string value;
  // The station table is consulted only when kOptions lacks the name, so a name in both goes to
  // the own table. Station options are not added to `given`.
  if (const StationOptionSpec* station = FindOption(name) ? nullptr : FindStationOption(name)) {
    if (std::string error = sim::TakeOptionValue(arguments, i, station->takesValue, value);
        !error.empty()) {
      return error;
    }
    return station->apply(options, value);
  }
  if (const OptionSpec* spec = FindOption(name)) {
    if (std::string error = sim::TakeOptionValue(arguments, i, spec->takesValue, value);
        !error.empty()) {
      return error;
    }
    // Pushed before apply runs. If apply fails, the error ends parsing anyway, so the list check
    // never sees a failed option.
    given.push_back(spec);
    return spec->apply(options, value);
  }
  if (const GuardOptionSpec* guard = FindGuardOption(name)) {
    std::string error = sim::TakeOptionValue(arguments, i, guard->takesValue, value);
    // Guard options go into options.guards and are not added to `given`. CheckGuardsApply handles
    // their fit with the operation, list included.
    return error.empty() ? guard->apply(options.guards, value) : error;
  }
  const sim::SimulationOption* simulation = sim::FindSimulationOption(name);
  // A name in none of the four tables is the error here, with the name cut at '='.
  if (simulation == nullptr) return "unknown option '" + name + "'";
  if (std::string error = sim::TakeOptionValue(arguments, i, simulation->takesValue, value);
      !error.empty()) {
    return error;
  }
  // OR-ed in, so any option marked asksForSimulation switches simulation on, and a later option
  // can never switch it off.
  options.simulation.enabled |= simulation->asksForSimulation;
  return simulation->apply(options.simulation, value, {});
}

// A ParseResult with outcome Error and the message. Its options are left at their defaults.
ParseResult Error(std::string text) {
  ParseResult result;
  result.outcome = ParseOutcome::Error;
  result.error = std::move(text);
  return result;
}

}  // namespace

// Whether the word is one of the nine in kOperations. ReadJobFile uses it for a job's "operation"
// key.
bool IsOperationWord(const std::string& word) { return FindOperation(word).has_value(); }

// Searches the same tables as TakeOption. nullopt means an unknown name, which ReadJobFile tests
// with `!` to report an unknown key, and `== false` to find flags.
std::optional<bool> OptionTakesValue(const std::string& name) {
  if (const OptionSpec* spec = FindOption(name)) return spec->takesValue;
  if (const StationOptionSpec* station = FindStationOption(name)) return station->takesValue;
  if (const GuardOptionSpec* guard = FindGuardOption(name)) return guard->takesValue;
  if (const sim::SimulationOption* simulation = sim::FindSimulationOption(name)) {
    return simulation->takesValue;
  }
  return std::nullopt;
}

// Runs the value through the same apply function as a typed one. It builds the two-word line
// {name, value} and takes it into a throwaway Options, so nothing is kept; only the error text
// comes back. ReadJobFile calls it only for keys that take a value.
std::string CheckOptionValue(const std::string& name, const std::string& value) {
  const std::vector<std::string> words{name, value};
  std::size_t i = 0;
  Options scratch;
  std::vector<const OptionSpec*> given;
  return TakeOption(words, i, name, scratch, given);
}

namespace {

// A password typed in --station-db shows in every user's process list: the error, else empty.
std::string TypedPassword(const std::vector<std::string>& typed) {
  // Looks at the words as typed, before job files are expanded. A password given in a job file
  // therefore does not reach this check, and both the "--station-db VALUE" and
  // "--station-db=VALUE" forms are caught.
  for (std::size_t i = 0; i < typed.size(); ++i) {
    std::string value;
    if (typed[i] == "--station-db" && i + 1 < typed.size()) {
      value = typed[i + 1];
    } else if (typed[i].starts_with("--station-db=")) {
      // 13 is the length of "--station-db=", so the value is everything after the '='.
      value = typed[i].substr(13);
    }
    if (station::IsPostgresConnection(value) && station::ConnectionHoldsPassword(value)) {
      return "--station-db holds a password, which every user of this computer can read on a "
             "command line; put it in ~/.pgpass (or the file PGPASSFILE names), or give "
             "--station-db in a job file (--job) readable by you only";
    }
  }
  return {};
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& typed,
                             std::optional<Operation> missing) {
  // Runs before the job files are read, so a typed password is refused even when a job file would
  // fail too.
  if (std::string error = TypedPassword(typed); !error.empty()) return Error(error);
  std::vector<std::string> arguments;
  std::vector<JobFile> jobs;
  if (std::string error = ExpandJobFiles(typed, arguments, &jobs); !error.empty()) {
    return Error(error);
  }
  ParseResult result;
  // With several --job files, the last non-empty name wins, beep is on if any job sets it, and job
  // and jobSha256 end up as the last file's. jobRefusal keeps the first non-empty refusal.
  for (const JobFile& job : jobs) {
    if (!job.name.empty()) result.options.jobName = job.name;
    result.options.beep |= job.beep;
    result.options.jobFiles.push_back(job.path);
    std::error_code failed;
    // The error_code form does not throw. If the absolute path cannot be formed, the path is kept
    // as given.
    const std::filesystem::path absolute = std::filesystem::absolute(job.path, failed);
    result.options.job = failed ? job.path : absolute.lexically_normal().string();
    result.options.jobSha256 = job.sha256;
    if (result.options.jobRefusal.empty()) result.options.jobRefusal = job.refusal;
  }
  std::optional<Operation> operation;
  std::vector<const OptionSpec*> given;
  std::vector<std::string> givenNames;

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // Returns at once, so the words after it are not checked. Words before it are still parsed:
    // "frob --help" fails with unknown operation 'frob'.
    if (word == "--help" || word == "-h") {
      result.outcome = ParseOutcome::Help;
      return result;
    }
    if (word == "--version") {
      result.outcome = ParseOutcome::Version;
      return result;
    }
    // A lone "-" is not taken as an option. It falls through to the operation lookup and gives
    // unknown operation '-'.
    if (word.size() > 1 && word[0] == '-') {
      // Both "--file PATH" and "--file=PATH".
      const std::string name = word.substr(0, word.find('='));
      // Recorded before the option is taken, including names that came from job files.
      // CheckStationOptions, StoreRefusal and PortRefusal receive this list.
      givenNames.push_back(name);
      if (std::string error = TakeOption(arguments, i, name, result.options, given);
          !error.empty()) {
        return Error(error);
      }
      continue;
    }
    // Only one bare word is allowed. A job's "operation" key is inserted at the front of its
    // words, so a job that names an operation plus a typed one stops here.
    if (operation) return Error("unexpected argument '" + word + "'");
    operation = FindOperation(word);
    if (!operation) {
      return Error("unknown operation '" + word + "' (use " + kOperationWords + ")");
    }
  }

  // The caller's fallback operation, used only when no operation word was found.
  if (!operation) operation = missing;
  if (!operation) return Error(std::string("missing operation (") + kOperationWords + ")");
  // The checks run in this fixed order, and the first failing one's text is the result. For
  // example, --fill with list passes CheckApplies and is then refused by the notForList loop.
  if (std::string error = CheckApplies(result.options, *operation); !error.empty()) {
    return Error(error);
  }
  if (std::string error = CheckGuardsApply(result.options.guards, *operation); !error.empty()) {
    return Error(error);
  }
  if (std::string error = CheckStationOptions(result.options, *operation, givenNames);
      !error.empty()) {
    return Error(error);
  }
  if (std::string error = sim::CheckSimulationOptions(result.options.simulation); !error.empty()) {
    return Error(error);
  }
  // Both choose the programmer, so giving both is refused, whichever came first.
  if (result.options.devicePath && !result.options.ports.empty()) {
    return Error("--path and --port both choose the programmer: give one of them");
  }
  if (std::string error = CheckStation(result.options, *operation); !error.empty()) {
    return Error(error);
  }
  // Each own option given with list is checked against notForList. "--file x list" gives "--file
  // does not apply to list", while --vid, --pid, --quiet and --json pass.
  if (*operation == Operation::List) {
    for (const OptionSpec* spec : given) {
      if (spec->notForList) return Error(std::string(spec->name) + " does not apply to list");
    }
  }
  if (std::string error = StoreRefusal(*operation, givenNames, kStoreBuilt); !error.empty()) {
    return Error(error);
  }
  if (std::string error = PortRefusal(givenNames, kPortsBuilt); !error.empty()) {
    return Error(error);
  }
  // A password can come from a job file only: the store refuses one others may read.
  const std::optional<std::string>& database = result.options.station.database;
  // Records the job file the database string came from. A job counts if its words hold
  // "--station-db" followed by exactly that string. With several matching jobs, the last one is
  // kept. `given` here is an iterator that hides the earlier vector of that name.
  if (database && station::ConnectionHoldsPassword(*database)) {
    for (const JobFile& job : jobs) {
      const auto given = std::find(job.words.begin(), job.words.end(), "--station-db");
      if (given != job.words.end() && given + 1 != job.words.end() && given[1] == *database) {
        result.options.station.passwordJob = job.path;
      }
    }
  }
  // --format is taken by the simulation options' table, so its value is copied from there.
  result.options.format = result.options.simulation.format;
  result.options.operation = *operation;
  result.outcome = ParseOutcome::Run;
  return result;
}

// The reverse of FindOperation. It gives an empty string for a value not in kOperations.
const char* OperationWordOf(Operation operation) {
  for (const OperationWord& entry : kOperations) {
    if (entry.operation == operation) return entry.word;
  }
  return "";
}

const char* UsageText() {
  // A function-local static, built once on first call. The returned pointer stays valid for the
  // rest of the program. The text joins TRANSFER_LOG_NAME and StationUsageText into the fixed
  // lines.
  static const std::string text = std::string("Usage:\n"
         "  dorvane-cli read [--range FIRST-LAST] [common options]\n"
         "  dorvane-cli write|program [--changed-only] [--offset HEX] [common options]\n"
         "  dorvane-cli program ... [--readback FILE]\n"
         "  dorvane-cli write|program ... [--keep FIRST-LAST]... [--protect FIRST-LAST]...\n"
         "                                [--backup DIR] [--expect-crc HEX]\n"
         "  dorvane-cli verify [--offset HEX] [common options]\n"
         "  dorvane-cli blank-check|erase [--range FIRST-LAST] [common options]\n"
         "  dorvane-cli erase ... [--fill HEX] [--protect FIRST-LAST]... [--backup DIR]\n"
         "  dorvane-cli list [--vid HEX] [--pid HEX] [--json] [simulation options]\n"
         "  dorvane-cli write|program|erase ... [--serial ADDR,LEN,FORMAT --serial-pool NAME\n"
         "    [--serial-start N [--serial-step S] [--serial-end E] | --serial-list FILE]]\n"
         "    [station options]\n"
         "  dorvane-cli records [--since TIME] [--format csv|jsonl] [--station-db PATH]\n"
         "  dorvane-cli serials [--pool NAME] [--station-db PATH]\n"
         "  dorvane-cli --help | --version\n"
         "Common options: [--file PATH] [--format text|bin|ihex] [--vid HEX] [--pid HEX]\n"
         "  [--path PATH | --port NAME...] [--wait] [--loop [--count N] | --all]\n"
         "  [--log PATH] [--log-dir DIR] [--timeout SECONDS] [--quiet] [--progress]\n"
         "  [--json] [simulation options]\n"
         "\n"
         "Operations (read, write and program as the dialog's buttons):\n"
         "  read         read EEPROM 0x000-0x3FF (or --range) into the image file\n"
         "  write        write the addresses the image file names\n"
         "  program      write the image file's bytes, read them back and verify them;\n"
         "               the image file is never rewritten\n"
         "  verify       read back the image file's bytes and compare them; writes nothing\n"
         "  blank-check  check that every byte of 0x000-0x7FF (or --range) is FF\n"
         "  erase        program 0x000-0x7FF (or --range) with FF (or --fill)\n"
         "  list         show the HID interfaces present\n"
         "  records      print the station database's records of operations on parts\n"
         "  serials      show the station database's pools of serial numbers\n"
         "\n"
         "Options:\n"
         "  --job FILE           the job's options from an INI file: KEY = VALUE lines, the\n"
         "                       keys the long options' names (file = image.hex, loop = true)\n"
         "  --file PATH          image file (default: the saved setting)\n"
         "  --format FORMAT      text, bin or ihex, for the image, seed, dump and read-back\n"
         "                       files (default: written as the name says, .bin binary,\n"
         "                       .hex, .ihex and .eep Intel HEX, anything else text;\n"
         "                       read as the contents say, where they tell)\n"
         "  --offset HEX         the address of a binary image file's first byte (default 0)\n"
         "  --range FIRST-LAST   hexadecimal addresses within 000-7FF, e.g. 100-1FF\n"
         "  --fill HEX           erase: the byte written (default FF)\n"
         "  --changed-only       write, program: read the range first and send only the\n"
         "                       16-byte requests that differ\n"
         "  --vid HEX            programmer's vendor ID (default: the saved setting, else 1209)\n"
         "  --pid HEX            programmer's product ID (default: the saved setting, else 0001)\n"
         "  --path PATH          the programmer at this path (as list shows it), when several\n"
         "                       have the IDs; without it the first is used\n"
         "  --port NAME          the programmer at this port (as list shows it): the socket it\n"
         "                       is plugged into, which stays the same when a device is\n"
         "                       replaced; repeatable: the first present of them\n"
         "  --wait               wait until the programmer (with the IDs, at --path or --port)\n"
         "                       is plugged in, then run; --timeout bounds the wait too\n"
         "  --loop               a station: on every port (those present at the start, the\n"
         "                       simulated ones, or --port's) wait for a device, run the\n"
         "                       operation, print one result line, wait for the device to\n"
         "                       be pulled, and again; --timeout bounds each part; Ctrl-C\n"
         "                       or SIGTERM ends after the parts in progress (status 3), a\n"
         "                       second one stops them; a summary line at the end\n"
         "  --count N            --loop: end after N parts in all (status 0, or 1 when a part\n"
         "                       failed)\n"
         "  --all                the operation on every programmer present (or at --port's)\n"
         "                       at once, each on its own; lines prefixed with the port; the\n"
         "                       worst status of them\n"
         "  --readback FILE      program: write the verified range as read back to FILE\n"
         "  --timeout SECONDS    stop the operation after this long (status 3)\n"
         "  --log PATH           the transfer log (default: ") + TRANSFER_LOG_NAME +
         " in the current folder;\n"
         "                       not used by --loop and --all, which keep --log-dir's)\n"
         "  --log-dir DIR        --loop, --all: each part's log in a file of its own in DIR,\n"
         "                       named by its start, port, serial and verdict\n"
         "                       (20261217T103000Z-sim-1-1007-FAIL.txt); default: logs/\n"
         "                       beside the job file, else logs/ in the current folder;\n"
         "                       old logs are never removed\n"
         "  --quiet              no progress on standard error (failures are still told)\n"
         "  --progress           progress lines on standard error also when it is not a\n"
         "                       terminal (a terminal always shows the bar)\n"
         "  --json               standard output carries only JSON Lines, one event per line\n"
         "                       (start, progress, mismatch, end; list: one per device); all\n"
         "                       text goes to standard error, in the same words\n"
         "\n"
         "The part's own data and guards (write, program; --protect and --backup also erase):\n"
         "  --keep FIRST-LAST    read the part's bytes there first and write them back\n"
         "                       unchanged, whatever the image holds there (repeatable); the\n"
         "                       image's range is not extended for it: outside that range\n"
         "                       nothing is written, so nothing is read or kept there\n"
         "  --protect FIRST-LAST refuse (status 6) before anything is written when the image\n"
         "                       (or the erase) would write a byte there (repeatable); a kept\n"
         "                       byte, or one an image with gaps does not name, goes back as\n"
         "                       it was and is allowed\n"
         "  --backup DIR         before writing, save the part's contents of the range to be\n"
         "                       written (an image's first to last address, gaps included)\n"
         "                       in the existing folder DIR as Intel HEX, named\n"
         "                       PROGRAMMER-YYYYMMDDTHHMMSSZ-CRC.hex (UTC time, the CRC-32 of\n"
         "                       the saved bytes), readable by you only, never over another\n"
         "                       file; a backup that cannot be written stops the operation\n"
         "                       before anything is written (status 5)\n"
         "  --expect-crc HEX     refuse (status 6) before anything is written when the image\n"
         "                       file's CRC-32 is not HEX\n"
         "--changed-only, --keep and --backup share one read of the part before the write.\n"
         "After read, verify and program: \"CRC-32 0x1A2B3C4D over 0x000-0x3FF of the image\n"
         "file\" (verify, program), then \"... of the part\" for the bytes read from the part.\n"
         "CRC-32 is zlib's; for an image file with gaps it covers the bytes the file names, in\n"
         "address order, the gaps left out (--expect-crc too).\n"
         "\n"
         + StationUsageText() +
         "Simulation options (any of them means --simulate: the simulated programmer is then\n"
         "the only device present, answering to the IDs in use):\n"
         "  --simulate             use the simulated programmer\n"
         "  --sim-fill HEX         contents of the erased EEPROM (default FF)\n"
         "  --sim-seed FILE        initial contents from an image file\n"
         "  --sim-chunk N          at most N data bytes per reply, 1 to 31 (default 16)\n"
         "  --sim-report-bytes N   bytes per input and output report, 1 to 64 (default 64)\n"
         "  --sim-report-ms N      delay per report each way in milliseconds (default 0)\n"
         "  --sim-write-ms N       delay per write request in milliseconds (default 0)\n"
         "  --sim-silent           never answers\n"
         "  --sim-write-protect    acknowledges writes, keeps its contents\n"
         "  --sim-unplug-after N   the link fails after N reports\n"
         "  --sim-reply-bytes N    every report it sends is N bytes long (0 to 64, without\n"
         "                         the report-ID byte): a reply of the wrong length\n"
         "  --sim-count N          N programmers of the same IDs, 1 to 8 (sim:0, sim:1, ...\n"
         "                         at the ports sim-0, sim-1, ...)\n"
         "  --sim-parts N          N parts plugged one after another into each port: each\n"
         "                         pulled once its operation has let go of it, the next\n"
         "                         (erased, or --sim-seed's) plugged after --sim-plug-ms\n"
         "  --sim-plug-ms N        milliseconds before each part is plugged (default 50)\n"
         "  --sim-fault-every N    the fault options (--sim-write-protect, --sim-silent,\n"
         "                         --sim-unplug-after, --sim-reply-bytes) apply to every Nth\n"
         "                         part only, counted over all ports in the order they are\n"
         "                         plugged\n"
         "  --sim-faults-in-turn   --sim-fault-every's parts take one of the faults each, in\n"
         "                         turn (unplug, silent, write-protect, reply length)\n"
         "  --sim-dump FILE        afterwards, the EEPROM's 2048 bytes as an image file; with\n"
         "                         several programmers, one file each: FILE-0, FILE-1, ...\n"
         "                         (the number goes before the extension)\n"
         "\n"
         "Exit status: 0 done (program, erase: verified; verify: equal; blank-check: blank),\n"
         "1 the part failed (verification mismatch, not blank), 2 bad usage, 3 stopped (by\n"
         "--timeout, Ctrl-C, SIGTERM, SIGHUP, SIGQUIT or a closed standard output),\n"
         "4 the programmer (none found, no access, unplugged during the pass), 5 a file (the\n"
         "image, read-back, dump, log, backup or records file could not be read, parsed or\n"
         "written), 6 refused before anything was written (--protect, --expect-crc, the\n"
         "station database cannot be used, the pool is exhausted, the number does not fit).\n"
         "A failure is also told in one line on standard error, naming the file or\n"
         "programmer.\n"
         "Settings are read as the dialog saved them and never saved from here.\n"
         "\n"
         "Examples:\n"
         "  dorvane-cli program --file board.hex --timeout 60\n"
         "  dorvane-cli verify --file board.hex --json | tail -n 1\n"
         "  dorvane-cli --job line.ini --loop --count 100 --records parts.csv\n";
  return text.c_str();
}

// Gives the same words as kOperations, written out in a switch. The empty string after the switch
// is returned only for a value outside the nine enumerators.
const char* OperationName(Operation operation) {
  switch (operation) {
    case Operation::Read:
      return "read";
    case Operation::Write:
      return "write";
    case Operation::Program:
      return "program";
    case Operation::Verify:
      return "verify";
    case Operation::BlankCheck:
      return "blank-check";
    case Operation::Erase:
      return "erase";
    case Operation::List:
      return "list";
    case Operation::Records:
      return "records";
    case Operation::Serials:
      return "serials";
  }
  return "";
}

}  // namespace job
