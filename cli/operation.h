// read, write and program: the dialog's own logic on the headless backend, driven as an
// operator would drive it, with the outcome turned into output and an exit status.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "cli/json_events.h"
#include "cli/options.h"
#include "cli/progress_display.h"
#include "sim/programmer.h"

namespace cli {

// Runs one operation to its end (or until --timeout or a stop signal clicks Stop). With
// `simulated`, that programmer is plugged in first, answering to the IDs the dialog will search
// for. Message boxes and the summary go to `out`, notes to `err`, events to `events`. Returns
// the exit status.
// `serial`, when given, receives the part's serial number as its record tells it (empty when
// it has none).
int RunOperation(const Options& options, const std::optional<sim::ProgrammerSettings>& simulated,
                 ProgressDisplay& progress, JsonEvents& events, FILE* out, FILE* err,
                 std::string* serial = nullptr);

}  // namespace cli
