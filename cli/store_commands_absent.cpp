// Builds without the station's store (Windows, until it has SQLite and libpq): records and
// serials are refused as they are read (StoreRefusal), so this only answers as that refusal.
#include "cli/store_commands.h"

#include "engine/exit_status.h"
#include "job/station_option_table.h"

namespace cli {

int RunStoreCommand(const job::Options& options, FILE*, FILE* err) {
  std::fprintf(err, "dorvane-cli: %s\n",
               job::StoreRefusal(options.operation, {"--station-db"}, false).c_str());
  return engine::kExitUsage;
}

}  // namespace cli
