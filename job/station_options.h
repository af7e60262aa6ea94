// The command line's options for a production line: the part's serial number, the station's
// store and its records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "station/serial_value.h"

namespace job {

enum class SerialOnFail { Reuse, Burn };
enum class RecordsFormat { Csv, JsonLines };

struct StationOptions {
  std::optional<station::SerialField> serial;  // --serial ADDR,LEN,FORMAT
  std::optional<std::string> pool;             // --serial-pool NAME
  std::optional<std::uint64_t> start;
  std::optional<std::uint64_t> step;
  std::optional<std::uint64_t> end;
  std::optional<SerialOnFail> onFail;          // none: reuse
  std::optional<std::string> list;             // --serial-list FILE: the pool's values
  std::optional<std::int64_t> lease;           // --lease SECONDS; none: 600
  std::optional<std::string> command;          // --serial-cmd CMD: the value's other source
  std::optional<double> commandSeconds;        // --serial-cmd-timeout SECONDS; none: 10
  bool keep = false;                           // --serial-keep: a value the part holds stays
  std::optional<std::string> database;         // --station-db PATH; none: the default place
  std::optional<std::string> passwordJob;      // the job file whose --station-db holds a password
  std::optional<std::string> recordsFile;      // --records FILE
  std::optional<std::string> stationName;      // none: the host name
  std::optional<std::string> operatorName;     // none: the login name
  bool newShift = false;                       // --new-shift: the shift's counts start anew
  std::optional<std::string> since;            // records: as the stored times begin
  std::optional<RecordsFormat> recordsFormat;  // records: none: CSV
  std::optional<std::string> poolFilter;       // serials --pool NAME

  // Whether an operation on a part uses the store (and records itself there).
  bool InUse() const {
    return serial || pool || list || start || step || end || onFail || lease || command || commandSeconds || keep ||
           database || recordsFile || stationName || operatorName;
  }
};

}  // namespace job
