#include "engine/station_shift.h"

#include "engine/operation_report.h"
#include "engine/part_station.h"
#include "engine/run_output.h"

namespace engine {
namespace {

// Only the store: a records file is no part of the shift, and is not opened for it.
job::Options StoreOnly(const job::Options& options) {
  job::Options store = options;
  store.station.recordsFile.reset();
  return store;
}

// The station's and job's shift: read as it is, or (`begin`) begun when there is none yet.
std::optional<station::Shift> ShiftIn(const job::Options& options, bool begin) {
  if (!options.station.InUse()) return std::nullopt;
  const job::Options store = StoreOnly(options);
  RunEvents unshown;
  OperationReport report;
  RunOutput told(unshown, report);
  PartStation part(store);
  if (part.Open(told, begin) != 0) return std::nullopt;
  return part.CurrentShift(begin);
}

}  // namespace

std::optional<station::Shift> StoredShift(const job::Options& options) {
  return ShiftIn(options, false);
}

std::optional<station::Shift> ShiftOfTheRun(const job::Options& options) {
  return ShiftIn(options, true);
}

int StartNewShift(const job::Options& options, std::string& line) {
  const job::Options store = StoreOnly(options);
  RunEvents unshown;
  OperationReport report;
  RunOutput told(unshown, report);
  PartStation part(store);
  int status = part.Open(told);
  if (status == 0) status = part.BeginNewShift(told);
  report.status = status;
  line = status == 0 ? report.lines.back().text : report.Reason();
  return status;
}

}  // namespace engine
