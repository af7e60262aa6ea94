/*
 * Holds the guard options' table and the check of which operations they go with. ParseCommandLine
 * reaches FindGuardOption through TakeOption once a name is in neither of the command line's own
 * tables, and each apply function fills one field of the GuardOptions it is given. After every
 * word is taken, CheckGuardsApply compares the fields that were filled against the operation.
 */
#include "job/guard_options.h"

#include <algorithm>

#include "job/numbers.h"
#include "job/options.h"
#include "base/numbers.h"

namespace job {
namespace {

// A FIRST-LAST range of an option; the error text, empty when it was taken.
std::string TakeRange(const char* option, const std::string& value,
                      std::vector<AddressRange>& ranges) {
  // "100-1FF" gives the pair 0x100 and 0x1FF; "1FF-100", an address above 7FF or a word with no
  // dash gives nothing, and all of these get the same error text.
  const auto range = ParseAddressRange(value);
  if (!range) {
    return sim::Malformed(option, value,
                          "FIRST-LAST, hexadecimal addresses from 000 to 7FF, FIRST not past LAST");
  }
  // Each use of the option adds one range. Repeats, overlaps and duplicates are kept as given, so
  // "--keep 0-F --keep 8-1F" holds two ranges.
  ranges.push_back(AddressRange{range->first, range->second});
  return {};
}

// Every entry takes a value. FindGuardOption searches the entries in this order and compares names
// exactly, so "--keep=..." has to be cut at the '=' before the lookup.
const GuardOptionSpec kGuardOptions[] = {
    {"--keep", true,
     [](GuardOptions& o, const std::string& v) { return TakeRange("--keep", v, o.keep); }},
    {"--protect", true,
     [](GuardOptions& o, const std::string& v) { return TakeRange("--protect", v, o.protect); }},
    {"--backup", true,
     [](GuardOptions& o, const std::string& v) {
       // An empty folder name is refused here. Whether the folder exists is not checked at this
       // point.
       if (v.empty()) return std::string("--backup needs a folder");
       o.backupDir = v;
       return std::string();
     }},
    {"--expect-crc", true,
     [](GuardOptions& o, const std::string& v) {
       // The error text pairs the 8 given to ParseHex with one to eight digits. expectCrc is set
       // only when the value is taken.
       const std::optional<unsigned> crc = base::ParseHex(v, 8);
       if (!crc) return sim::Malformed("--expect-crc", v, "one to eight hexadecimal digits");
       o.expectCrc = static_cast<std::uint32_t>(*crc);
       return std::string();
     }},
};

}  // namespace

// A linear search over the four entries: nullptr for any other name, which sends TakeOption on to
// the simulation options.
const GuardOptionSpec* FindGuardOption(const std::string& name) {
  for (const GuardOptionSpec& spec : kGuardOptions) {
    if (name == spec.name) return &spec;
  }
  return nullptr;
}

// The rules are checked in table order and the first one broken is reported. For example, --keep
// with erase gives "--keep applies to write and program", and --protect with verify gives
// "--protect applies to write, program and erase".
std::string CheckGuardsApply(const GuardOptions& o, Operation operation) {
  using enum Operation;
  const struct {
    bool given;
    const char* option;
    std::vector<Operation> operations;
    const char* which;
  } rules[] = {
      {!o.keep.empty(), "--keep", {Write, Program}, "write and program"},
      {o.expectCrc.has_value(), "--expect-crc", {Write, Program}, "write and program"},
      {!o.protect.empty(), "--protect", {Write, Program, Erase}, "write, program and erase"},
      {o.backupDir.has_value(), "--backup", {Write, Program, Erase}, "write, program and erase"},
  };
  for (const auto& rule : rules) {
    if (!rule.given) continue;
    // Any guard given to list is refused here with its own wording, before the operation list of
    // its rule is looked at.
    if (operation == List) return std::string(rule.option) + " does not apply to list";
    if (std::find(rule.operations.begin(), rule.operations.end(), operation) ==
        rule.operations.end()) {
      return std::string(rule.option) + " applies to " + rule.which;
    }
  }
  return {};
}

}  // namespace job
