/*
 * Parses and checks the station's options: serial-number fields and their sources, the station
 * database, the records file and the records and serials commands. Each entry of kStationOptions
 * applies one option's value to Options::station (or, for an image --format, to the simulation
 * options) and returns an error, empty on success; FindStationOption finds an entry by name. Once
 * every option is applied, CheckStationOptions checks them together against the operation, using
 * CheckStoreCommand, CheckSource and CheckFieldsApart. The source options go to station.Current(),
 * so where they stand relative to each --serial matters. StoreRefusal names what needs the
 * database when no store is built.
 */
#include "job/station_option_table.h"

#include <algorithm>
#include <cstdio>

#include "job/numbers.h"
#include "sim/options/simulation_options.h"
#include "station/connection_string.h"
#include "station/record_file.h"
#include "station/record_format.h"
#include "store/store.h"

namespace job {
namespace {

using sim::Malformed;

// Decimal or 0x-hexadecimal, up to the largest number a pool holds.
std::optional<std::uint64_t> ParsePoolNumber(const std::string& text) {
  // The hexadecimal form needs at least one digit after the prefix; "0x" alone stays decimal text
  // and fails on its 'x'. No sign, space or other prefix is accepted.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  // Over 20 digits is refused before any work; within 20, the overflow test below decides, so
  // leading zeros are allowed.
  if (digits.empty() || digits.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  const std::uint64_t base = hex ? 16 : 10;
  for (const char c : digits) {
    std::uint64_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint64_t>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint64_t>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint64_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // Refuses any digit that would carry the value past station::POOL_MAX_NUMBER without forming
    // the overflowing product. If the maximum were 99: value 9 with digit 9 gives (99-9)/10 = 9,
    // not above 9, so 99 is accepted; one more digit 0 gives 99/10 = 9, and 99 > 9 is refused.
    if (value > (station::POOL_MAX_NUMBER - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

// A year: a reservation older than that is no part's being programmed.
constexpr std::uint64_t kLongestLease = 31536000;

// As --timeout's.
constexpr double kLongestCommandSeconds = 1e6;

constexpr const char* kPoolNumber =
    "a number from 0 to 9223372036854775807, decimal or 0x-hexadecimal";

// On failure the target may still hold the parsed number (a step of 0, for instance), so callers
// must rely on the returned message and not on the target. Only a low of 0 or 1 has a matching
// message.
std::string TakeNumber(std::optional<std::uint64_t>& target, const char* option,
                       const std::string& value, std::uint64_t low = 0) {
  target = ParsePoolNumber(value);
  if (!target || *target < low) {
    return Malformed(option, value, low == 0 ? kPoolNumber : "a number from 1 to "
                                                             "9223372036854775807, decimal or "
                                                             "0x-hexadecimal");
  }
  return {};
}

// Only the empty name is refused; any other text, spaces included, is stored as typed.
std::string TakeName(std::optional<std::string>& target, const char* option,
                     const std::string& value) {
  if (value.empty()) return std::string(option) + " needs a name";
  target = value;
  return {};
}

// Each entry holds the option's name, whether it takes a value, and a function that applies it.
// Every function returns std::string on each path, since a lambda whose returns mixed a string
// literal and std::string could not deduce one return type.
const StationOptionSpec kStationOptions[] = {
    {"--serial", true,
     [](Options& o, const std::string& v) {
       std::string error;
       // On failure ParseSerialField leaves its message in error, which is returned as it is.
       const std::optional<station::SerialField> field = station::ParseSerialField(v, error);
       if (!field) return error;
       std::vector<SerialSource>& fields = o.station.fields;
       // Only entries that already have a field count; an entry made by a source option with no
       // --serial before it does not.
       const auto given = std::count_if(fields.begin(), fields.end(),
                                        [](const SerialSource& f) { return f.field.has_value(); });
       // With kMaxSerialFields at 8, as the usage text gives, the ninth --serial is refused with
       // "not a 9th".
       if (static_cast<std::size_t>(given) == kMaxSerialFields) {
         return "--serial: a part takes at most " + std::to_string(kMaxSerialFields) +
                " fields, not a " + std::to_string(kMaxSerialFields + 1) + "th ('" + v + "')";
       }
       // Each --serial starts a new entry holding only its field; the source options after it fill
       // that entry's source.
       fields.emplace_back().field = field;
       return std::string();
     }},
    {"--serial-pool", true,
     [](Options& o, const std::string& v) {
       return TakeName(o.station.Current().pool, "--serial-pool", v);
     }},
    {"--serial-list", true,
     [](Options& o, const std::string& v) {
       // Only an empty name is refused here; the file is not opened while options are parsed.
       if (v.empty()) return std::string("--serial-list needs a file name");
       o.station.Current().list = v;
       return std::string();
     }},
    {"--serial-start", true,
     [](Options& o, const std::string& v) {
       return TakeNumber(o.station.Current().start, "--serial-start", v);
     }},
    {"--serial-step", true,
     [](Options& o, const std::string& v) {
       // A low of 1 refuses a step of 0, which could never move to another number; start and end
       // may be 0.
       return TakeNumber(o.station.Current().step, "--serial-step", v, 1);
     }},
    {"--serial-end", true,
     [](Options& o, const std::string& v) {
       return TakeNumber(o.station.Current().end, "--serial-end", v);
     }},
    {"--serial-on-fail", true,
     [](Options& o, const std::string& v) {
       // Station-wide: it goes to the station, not to the current field, and covers every pool
       // field.
       if (v == "reuse") {
         o.station.onFail = SerialOnFail::Reuse;
       } else if (v == "burn") {
         o.station.onFail = SerialOnFail::Burn;
       } else {
         return Malformed("--serial-on-fail", v, "reuse or burn");
       }
       return std::string();
     }},
    {"--lease", true,
     [](Options& o, const std::string& v) {
       // The digits-only test refuses the 0x form that ParsePoolNumber would take, so "0x10" is
       // refused and "600" is accepted.
       const bool digits = !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
       const std::optional<std::uint64_t> seconds = ParsePoolNumber(v);
       if (!digits || !seconds || *seconds < 1 || *seconds > kLongestLease) {
         return Malformed("--lease", v, "a number of seconds from 1 to 31536000");
       }
       // The value is at most kLongestLease here, so it fits the signed type.
       o.station.lease = static_cast<std::int64_t>(*seconds);
       return std::string();
     }},
    {"--serial-cmd", true,
     [](Options& o, const std::string& v) {
       // A value of only spaces and tabs counts as no command; any other value is stored
       // unchanged.
       if (v.find_first_not_of(" \t") == std::string::npos) {
         return std::string("--serial-cmd needs a command");
       }
       o.station.Current().command = v;
       return std::string();
     }},
    {"--serial-cmd-timeout", true,
     [](Options& o, const std::string& v) {
       // Station-wide like --serial-on-fail: it is stored for the station, not for the current
       // field.
       const std::optional<double> seconds = ParseSeconds(v, kLongestCommandSeconds);
       if (!seconds) {
         return Malformed("--serial-cmd-timeout", v, "a positive number of seconds");
       }
       o.station.commandSeconds = seconds;
       return std::string();
     }},
    {"--serial-keep", false,
     [](Options& o, const std::string&) {
       o.station.Current().keep = true;
       return std::string();
     }},
    {"--station-db", true,
     [](Options& o, const std::string& v) {
       if (v.empty()) return std::string(
             "--station-db needs a file name or a PostgreSQL connection string");
       // Words of libpq's keywords make a connection string: never a file named after them.
       if (std::string why = station::MalformedConnection(v); !why.empty()) {
         return "--station-db is a PostgreSQL connection string libpq cannot read: " + why;
       }
       o.station.database = v;
       return std::string();
     }},
    {"--records", true,
     [](Options& o, const std::string& v) {
       // The records file's kind comes from its name's ending, so "out.txt" is refused.
       if (!station::RecordFileFormatOf(v)) {
         return "--records needs a file name ending in .csv or .jsonl, not '" + v + "'";
       }
       o.station.recordsFile = v;
       return std::string();
     }},
    {"--station", true,
     [](Options& o, const std::string& v) { return TakeName(o.station.stationName, "--station", v); }},
    {"--operator", true,
     [](Options& o, const std::string& v) {
       return TakeName(o.station.operatorName, "--operator", v);
     }},
    {"--new-shift", false,
     [](Options& o, const std::string&) {
       o.station.newShift = true;
       return std::string();
     }},
    {"--since", true,
     [](Options& o, const std::string& v) {
       // Stores the prefix ParseSinceTime derives from the time, not the text as typed.
       std::string prefix;
       if (!station::ParseSinceTime(v, prefix)) {
         return Malformed("--since", v, "a UTC time as YYYY-MM-DD[THH:MM[:SS[.mmm]]][Z]");
       }
       o.station.since = prefix;
       return std::string();
     }},
    {"--pool", true,
     [](Options& o, const std::string& v) { return TakeName(o.station.poolFilter, "--pool", v); }},
    // records --format csv|jsonl; any other value is the image files' --format.
    {"--format", true,
     [](Options& o, const std::string& v) {
       // --format is shared: csv and jsonl choose the records' format, and any other value goes to
       // the simulation options' --format, which handles image formats.
       if (v == "csv" || v == "jsonl") {
         o.station.recordsFormat = v == "csv" ? RecordsFormat::Csv : RecordsFormat::JsonLines;
         return std::string();
       }
       return sim::FindSimulationOption("--format")->apply(o.simulation, v, {});
     }},
};

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// What records and serials take: the store's place and their own options.
std::string CheckStoreCommand(const Options& o, const std::vector<std::string>& given,
                              const char* command, const std::vector<std::string>& own) {
  // --station-db is allowed for both commands besides their own options; "records --pool x", for
  // example, gives "--pool does not apply to records".
  for (const std::string& name : given) {
    if (name != "--station-db" && !Contains(own, name)) {
      return name + " does not apply to " + command;
    }
  }
  // A --format other than csv or jsonl landed in simulation.format, so here it means records was
  // given an image format.
  if (o.simulation.format) return "--format for records takes csv or jsonl";
  return {};
}

// A source option given before any --serial: which, for the error.
std::string FirstSourceOption(const SerialSource& f) {
  // When an entry holds several sources, the first one in this order is the one named.
  if (f.pool) return "--serial-pool";
  if (f.list) return "--serial-list";
  if (f.start) return "--serial-start";
  if (f.step) return "--serial-step";
  if (f.end) return "--serial-end";
  if (f.command) return "--serial-cmd";
  return "--serial-keep";
}

// The station-wide options given without a field that takes them.
struct WideOptions {
  bool poolOptionsWithoutPool;  // --serial-on-fail, --lease
  bool timeoutWithoutCommand;   // --serial-cmd-timeout
};

// One field's source, in the order a single field's has always been checked. `before`: the
// options were given before the first of several --serial.
std::string CheckSource(const SerialSource& f, bool before, WideOptions wide) {
  // An entry with no field among several holds source options given before the first --serial; it
  // is reported before any other check.
  if (before) {
    return FirstSourceOption(f) + " comes before any --serial: give each field's source after "
           "its --serial ADDR,LEN,FORMAT";
  }
  // The checks run in this order and the first failure is returned; --serial-on-fail or --lease
  // with no pool anywhere is blamed on each field that has no pool.
  if ((f.start || f.step || f.end || wide.poolOptionsWithoutPool) && !f.pool) {
    return "--serial-start, --serial-step, --serial-end, --serial-on-fail and --lease need "
           "--serial-pool";
  }
  if (f.list && !f.pool) return "--serial-list needs --serial-pool";
  if (f.list && (f.start || f.step || f.end)) {
    return "--serial-list and --serial-start, --serial-step or --serial-end make two kinds of "
           "pool; give one";
  }
  if (f.pool && f.command) return "--serial-pool and --serial-cmd are two sources; give one";
  if (f.pool && !f.field) return "--serial-pool needs --serial ADDR,LEN,FORMAT";
  if (f.command && !f.field) return "--serial-cmd needs --serial ADDR,LEN,FORMAT";
  if (wide.timeoutWithoutCommand) return "--serial-cmd-timeout needs --serial-cmd CMD";
  if (f.keep && !f.field) return "--serial-keep needs --serial ADDR,LEN,FORMAT";
  if (f.field && !f.pool && !f.command) {
    return "--serial needs --serial-pool NAME or --serial-cmd CMD, where its values come from";
  }
  // A list's values are bytes: no number to write in binary or in digits.
  if (f.list && f.field && f.field->format != station::SerialFormat::Bytes) {
    return "--serial-list gives bytes, so --serial's FORMAT must be bytes";
  }
  if ((f.step || f.end) && !f.start) return "--serial-step and --serial-end need --serial-start";
  // An end equal to the start is allowed; start 100 with end 99 gives "--serial-end 99 lies below
  // --serial-start 100".
  if (f.start && f.end && *f.end < *f.start) {
    return "--serial-end " + std::to_string(*f.end) + " lies below --serial-start " +
           std::to_string(*f.start);
  }
  return {};
}

std::string FieldName(const station::SerialField& field) {
  char text[24];
  // An address of 0x40 with length 6 gives "--serial 0x040,6".
  std::snprintf(text, sizeof text, "0x%03X,%d", field.address, field.length);
  return "--serial " + std::string(text);
}

// Several fields: none over another, and a counter's number written as a number.
std::string CheckFieldsApart(const std::vector<SerialSource>& fields) {
  // A single field skips these checks, so a lone counter may still be written as bytes.
  if (fields.size() < 2) return {};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // CheckSource has already refused any of several entries that lack a field, so each one has a
    // field here.
    const station::SerialField& a = *fields[i].field;
    // A counter's bytes would be its number's, which reads as no number on the part.
    if (fields[i].start && a.format == station::SerialFormat::Bytes) {
      return FieldName(a) + ",bytes: a counter's format must be `be`, `le`, `dec` or `hex`";
    }
    for (std::size_t j = i + 1; j < fields.size(); ++j) {
      const station::SerialField& b = *fields[j].field;
      // The fields cover half-open ranges [address, address+length). 0x100,4 and 0x103,2 overlap,
      // since 0x100 < 0x105 and 0x103 < 0x104; 0x100,4 and 0x104,2 do not, since 0x104 < 0x104 is
      // false.
      if (a.address < b.address + b.length && b.address < a.address + a.length) {
        return FieldName(a) + " and " + FieldName(b) + " overlap; give each field bytes of its own";
      }
    }
  }
  return {};
}

}  // namespace

const char* StationUsageText() {
  return "Serial numbers and records (write, program, erase; any of these options also keeps a\n"
         "record of each operation on a part, and then every operation's record):\n"
         "  --serial ADDR,LEN,FORMAT  write the part's own number at ADDR (hexadecimal) over\n"
         "                       LEN bytes (1 to 32), over the image there: be or le (binary),\n"
         "                       dec or hex (ASCII digits, zero-padded), bytes (as given);\n"
         "                       up to 8 fields a part (not overlapping), each followed by\n"
         "                       its own source: --serial-pool, --serial-start, -step, -end,\n"
         "                       --serial-list, --serial-cmd and --serial-keep belong to the\n"
         "                       --serial before them; the other options are the station's,\n"
         "                       for every field. With several fields a counter's FORMAT\n"
         "                       is be, le, dec or hex\n"
         "  --serial-pool NAME   the numbers come from this pool of the station database\n"
         "  --serial-start N     the pool's first number (decimal or 0x-hex), to create it;\n"
         "                       a pool that exists must be given the same parameters or none\n"
         "  --serial-step S      between numbers (default 1)\n"
         "  --serial-end E       the last number the pool gives (default: no end)\n"
         "  --serial-list FILE   instead, the pool's values come from FILE in its order, to\n"
         "                       create it: one a line, hexadecimal bytes (02:00:5e:10:00:01,\n"
         "                       02-00-5E-10-00-01, 02005e100001) or \"text\"; blank lines and\n"
         "                       lines starting with # are skipped; FORMAT must be bytes\n"
         "  --lease SECONDS      a number another host's station has held pending longer\n"
         "                       (default 600) is retired by the next part of its pool\n"
         "  --serial-cmd CMD     the value comes from CMD instead, run for each part by\n"
         "                       /bin/sh with DORVANE_PATH set to the programmer's path: the\n"
         "                       first line it prints, hexadecimal bytes (00:1A:2B or 001A2B)\n"
         "  --serial-cmd-timeout SECONDS  a command still running after this long (default\n"
         "                       10) is ended (status 6); --timeout and a stop end it too\n"
         "  --serial-keep        a part that already holds a value there (not all FF) keeps\n"
         "                       it, and no number is drawn\n"
         "  --serial-on-fail reuse|burn  a part that failed returns its number to the pool,\n"
         "                       for the next part (reuse, the default), or retires it (burn)\n"
         "  --station-db PATH    the station database (default:\n"
         "                       $XDG_DATA_HOME/dorvane/station.sqlite, else\n"
         "                       ~/.local/share/dorvane/station.sqlite)\n"
         "  --records FILE       also append each record to FILE, .csv or .jsonl\n"
         "  --station NAME       the station the records name (default: the host name)\n"
         "  --operator NAME      the operator the records name (default: the login name)\n"
         "  --new-shift          the station's and job's counts start again from zero before\n"
         "                       the first part (the records are kept)\n"
         "  records [--since TIME] [--format csv|jsonl]  print the database's records, from\n"
         "                       TIME (UTC, YYYY-MM-DD[THH:MM[:SS[.mmm]]]) on\n"
         "  serials [--pool NAME]  show each pool: its parameters, the next number, and how\n"
         "                       many numbers are used, free again, retired and pending\n"
         "\n";
}

// Searches the table in order and returns a pointer into the static table, or null for a name that
// is not a station option.
const StationOptionSpec* FindStationOption(const std::string& name) {
  for (const StationOptionSpec& spec : kStationOptions) {
    if (name == spec.name) return &spec;
  }
  return nullptr;
}

// The order matters: the store commands return first with only their own options checked, then the
// records-only and serials-only options are refused, then list, and only then the serial fields.
std::string CheckStationOptions(const Options& o, Operation operation,
                                const std::vector<std::string>& given) {
  using enum Operation;
  const StationOptions& s = o.station;
  if (operation == Records) return CheckStoreCommand(o, given, "records", {"--since", "--format"});
  if (operation == Serials) return CheckStoreCommand(o, given, "serials", {"--pool"});
  if (s.since) return "--since applies to records only";
  if (s.recordsFormat) return "--format csv and jsonl apply to records only";
  if (s.poolFilter) return "--pool applies to serials only (a part's pool is --serial-pool)";
  // list refuses every station option except --format, which for list is the image format.
  if (operation == List) {
    for (const std::string& name : given) {
      if (name != "--format" && FindStationOption(name) != nullptr) {
        return name + " does not apply to list";
      }
    }
    return {};
  }
  if (s.newShift && !s.InUse()) {
    return "--new-shift needs the station database in use: give --station-db, --station or "
           "another option that keeps a record of each part";
  }
  if (s.HasSerial() && operation != Write && operation != Program && operation != Erase) {
    return "--serial applies to write, program and erase";
  }
  // Station-wide options need a field they apply to.
  const bool anyPool = std::any_of(s.fields.begin(), s.fields.end(),
                                   [](const SerialSource& f) { return f.pool.has_value(); });
  const bool anyCommand = std::any_of(s.fields.begin(), s.fields.end(),
                                      [](const SerialSource& f) { return f.command.has_value(); });
  // Worked out once for the station and passed to each field's check.
  const WideOptions wide{(s.onFail || s.lease) && !anyPool, s.commandSeconds && !anyCommand};
  // With no --serial at all, one empty entry is checked, so station-wide options still get their
  // error: --lease alone reaches "... need --serial-pool".
  const std::vector<SerialSource> none(1);
  for (const SerialSource& f : s.fields.empty() ? none : s.fields) {
    if (std::string error = CheckSource(f, s.fields.size() > 1 && !f.field, wide);
        !error.empty()) {
      return error;
    }
  }
  return CheckFieldsApart(s.fields);
}

// Without a store, records and serials are refused outright; otherwise the first station option
// given is named, leaving out --format, which is also the image format option.
std::string StoreRefusal(Operation operation, const std::vector<std::string>& given,
                         bool storeBuilt) {
  if (storeBuilt) return {};
  constexpr const char* kMissing =
      " needs the station database (SQLite or PostgreSQL), which this Windows build does not "
      "have yet";
  if (operation == Operation::Records) return std::string("records") + kMissing;
  if (operation == Operation::Serials) return std::string("serials") + kMissing;
  for (const std::string& name : given) {
    if (name != "--format" && FindStationOption(name) != nullptr) return name + kMissing;
  }
  return {};
}

}  // namespace job
