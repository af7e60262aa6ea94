// Builds without ports and plug events (Windows, for now): --loop and --all are refused as they
// are read (PortRefusal), so this is never reached by a run; it answers as that refusal does.
#include <cstdio>

#include "cli/exit_status.h"
#include "cli/port_refusal.h"
#include "cli/station_loop.h"

namespace cli {

int RunStation(const Options& options, const std::optional<sim::ProgrammerSettings>&, FILE*,
               FILE* err) {
  std::fprintf(err, "dorvane-cli: %s\n",
               PortRefusal({options.loop ? "--loop" : "--all"}, false).c_str());
  return kExitUsage;
}

}  // namespace cli
