// Builds without the station's store (Windows, until it has SQLite and libpq): the options
// that need it are refused as they are read (StoreRefusal), so nothing here is reached by a
// run; these only answer as a store that cannot be opened would.
#include <cstdio>

#include "cli/exit_status.h"
#include "cli/part_station.h"
#include "cli/station_option_table.h"
#include "cli/store_commands.h"

namespace cli {
namespace {

int Unavailable(Operation operation, FILE* err) {
  std::fprintf(err, "dorvane-cli: %s\n", StoreRefusal(operation, {"--station-db"}, false).c_str());
  return kExitUsage;
}

}  // namespace

PartStation::PartStation(const Options& options) : options_(options) {}

int PartStation::Open(FILE* err, bool) { return Unavailable(options_.operation, err); }

int PartStation::Draw(const std::string&, std::vector<std::uint8_t>&, FILE* err) {
  return Unavailable(options_.operation, err);
}

int PartStation::FromCommand(const std::string&, std::chrono::steady_clock::time_point,
                             std::vector<std::uint8_t>&, FILE* err) {
  return Unavailable(options_.operation, err);
}

void PartStation::Keep(const std::vector<std::uint8_t>&) {}

bool PartStation::Finish(int, const std::string&, FILE*) {
  finished_ = true;
  return true;
}

int RunStoreCommand(const Options& options, FILE*, FILE* err) {
  return Unavailable(options.operation, err);
}

}  // namespace cli

// No spool is ever made here; a PartStation's end still names its destructor.
station::Spool::~Spool() = default;
