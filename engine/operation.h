// read, write and program: the dialog's own logic on the headless backend, driven as an
// operator would drive it, with the outcome turned into a report and an exit status.
#pragma once

#include <optional>

#include "engine/operation_report.h"
#include "engine/run_events.h"
#include "job/options.h"
#include "sim/programmer.h"

namespace engine {

// Runs one part's job to its end (or until --timeout or a stop signal clicks Stop), finding
// its programmer as `plan` says. With `simulated`, that programmer is plugged in first,
// answering to the IDs the dialog will search for. What it shows is told to `events` as it
// happens; the report holds it all, the exit status among it.
OperationReport RunOperation(const job::PartJob& part, const job::StationPlan& plan,
                             const std::optional<sim::ProgrammerSettings>& simulated,
                             RunEvents& events);

// The pass an operation's button runs.
Pass PassOf(job::Operation operation);

}  // namespace engine
