// Builds without the station's store (Windows, until it has SQLite and libpq): the options
// that need it are refused as they are read (StoreRefusal), so nothing here is reached by a
// run; these only answer as a store that cannot be opened would.
#include <cstdio>

#include "engine/exit_status.h"
#include "engine/part_station.h"
#include "job/station_option_table.h"

namespace engine {
namespace {

int Unavailable(job::Operation operation, RunOutput& notes) {
  notes.Failure(job::StoreRefusal(operation, {"--station-db"}, false));
  return kExitUsage;
}

}  // namespace

PartStation::PartStation(const job::Options& options) : options_(options) {}

int PartStation::Open(RunOutput& notes, bool) { return Unavailable(options_.operation, notes); }

int PartStation::Draw(std::size_t, const std::string&, std::vector<std::uint8_t>&,
                      RunOutput& notes) {
  return Unavailable(options_.operation, notes);
}

int PartStation::FromCommand(std::size_t, const std::string&,
                             std::chrono::steady_clock::time_point, std::vector<std::uint8_t>&,
                             RunOutput& notes) {
  return Unavailable(options_.operation, notes);
}

void PartStation::Keep(std::size_t, const std::vector<std::uint8_t>&) {}

int PartStation::BeginNewShift(RunOutput& notes) {
  return Unavailable(options_.operation, notes);
}

std::optional<station::Shift> PartStation::CurrentShift(bool) { return std::nullopt; }

const station::PartRecord& PartStation::Complete(int, const std::string&, const PartVerdict&) {
  return record_;
}

bool PartStation::Finish(int, const std::string&, const PartVerdict&, RunOutput&) {
  finished_ = true;
  return true;
}
}  // namespace engine

// No spool is ever made here; a PartStation's end still names its destructor.
station::Spool::~Spool() = default;
