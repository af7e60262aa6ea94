// The command line's options for a production line: the part's serial number, the station's
// store and its records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "station/serial_value.h"

namespace job {

enum class SerialOnFail { Reuse, Burn };
enum class RecordsFormat { Csv, JsonLines };

// The most --serial fields a part takes.
inline constexpr std::size_t kMaxSerialFields = 8;

// One --serial field and where its values come from: the options after it, up to the next.
struct SerialSource {
  std::optional<station::SerialField> field;  // --serial ADDR,LEN,FORMAT; none: options before any
  std::optional<std::string> pool;             // --serial-pool NAME
  std::optional<std::uint64_t> start;
  std::optional<std::uint64_t> step;
  std::optional<std::uint64_t> end;
  std::optional<std::string> list;             // --serial-list FILE: the pool's values
  std::optional<std::string> command;          // --serial-cmd CMD: the value's other source
  bool keep = false;                           // --serial-keep: a value the part holds stays
};

struct StationOptions {
  // In the order given. A first entry without a field holds source options given before any
  // --serial (a usage error).
  std::vector<SerialSource> fields;
  std::optional<SerialOnFail> onFail;          // none: reuse
  std::optional<std::int64_t> lease;           // --lease SECONDS; none: 600
  std::optional<double> commandSeconds;        // --serial-cmd-timeout SECONDS; none: 10
  std::optional<std::string> database;         // --station-db PATH; none: the default place
  std::optional<std::string> passwordJob;      // the job file whose --station-db holds a password
  std::optional<std::string> recordsFile;      // --records FILE
  std::optional<std::string> stationName;      // none: the host name
  std::optional<std::string> operatorName;     // none: the login name
  bool newShift = false;                       // --new-shift: the shift's counts start anew
  std::optional<std::string> since;            // records: as the stored times begin
  std::optional<RecordsFormat> recordsFormat;  // records: none: CSV
  std::optional<std::string> poolFilter;       // serials --pool NAME

  // The source the options read now take: the last field's.
  SerialSource& Current() {
    if (fields.empty()) fields.emplace_back();
    return fields.back();
  }
  bool HasSerial() const {
    return std::any_of(fields.begin(), fields.end(),
                       [](const SerialSource& source) { return source.field.has_value(); });
  }

  // Whether an operation on a part uses the store (and records itself there).
  bool InUse() const {
    return !fields.empty() || onFail || lease || commandSeconds || database || recordsFile ||
           stationName || operatorName;
  }
};

}  // namespace job
