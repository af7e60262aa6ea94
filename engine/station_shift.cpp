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

}  // namespace

std::optional<station::Shift> StoredShift(const job::Options& options) {
  if (!options.station.InUse()) return std::nullopt;
  const job::Options store = StoreOnly(options);
  RunEvents unshown;
  OperationReport report;
  RunOutput told(unshown, report);
  PartStation part(store);
  if (part.Open(told, false) != 0) return std::nullopt;
  return part.CurrentShift();
}

std::optional<station::Shift> ShiftOfTheRun(const job::Options& options) {
  if (!options.station.InUse()) return std::nullopt;
  const job::Options store = StoreOnly(options);
  RunEvents unshown;
  OperationReport report;
  RunOutput told(unshown, report);
  PartStation part(store);
  if (part.Open(told) != 0) return std::nullopt;
  return part.CurrentShift(true);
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
