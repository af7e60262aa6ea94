// One operation on a part as the station records it: a value of its own, which the records'
// forms write and the store keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "files/address_range.h"

namespace station {

enum class PartResult { Pass, Fail, Stopped, Error };
const char* PartResultName(PartResult result);  // pass, fail, stopped, error
std::optional<PartResult> ParsePartResult(const std::string& name);

// One operation on a part, as recorded.
struct PartRecord {
  std::string time;  // when it started: UTC, ISO 8601 with milliseconds: 2026-01-31T12:34:56.789Z
  std::string station;
  std::string operatorName;
  std::string programmer;  // the programmer's path
  std::string port;
  std::string operation;
  std::string image;       // the image file's path; empty when none
  std::optional<std::uint32_t> imageCrc;
  std::optional<AddressRange> range;
  std::string pool;
  std::string value;       // as written (SerialText); empty when none
  PartResult result = PartResult::Pass;
  std::string reason;
  std::optional<int> firstMismatch;
  int mismatches = 0;
  std::int64_t durationMs = 0;
  std::string version;
  std::string ended;        // when it ended, as `time`; empty in records of older versions
  std::string job;          // the job file's path; empty without --job
  std::string jobSha256;    // its SHA-256, 64 lower-case hexadecimal digits
  std::optional<std::uint32_t> partCrc;  // the part's bytes over the range, when read
  std::string outcome;      // its code: pass, mismatch, write_protected, ... (empty in older records)
  std::string outcomeText;  // the operator's words for it
  std::string logFile;      // the part's own log file; empty when it has none
  // Every value written, in field order: ADDR:POOL=VALUE items joined by ';' (POOL empty for a
  // value that comes from no pool).
  std::string fields;
};

// Which of a shift's counts a part's record goes to, as the station counts its parts: by its
// outcome (a part that did not answer or was unplugged failed; a fault of the station is no
// part's), or by its result for a record of an older version that has none.
enum class ShiftCount { Passed, Failed, Stopped, None };
ShiftCount ShiftCountOf(const PartRecord& record);

}  // namespace station
