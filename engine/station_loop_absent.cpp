// Builds without ports and plug events (Windows, for now): --loop and --all are refused as they
// are read (PortRefusal), so this is never reached by a run; it answers as that refusal does.
#include "engine/exit_status.h"
#include "engine/station_loop.h"
#include "job/port_refusal.h"

namespace engine {

int RunStation(const job::Options& options, const std::optional<sim::ProgrammerSettings>&,
               StationEvents& events) {
  events.Note(job::PortRefusal({options.loop ? "--loop" : "--all"}, false));
  return kExitUsage;
}

}  // namespace engine
