// The dialog on the headless backend for one run of the command line: the options typed into
// its boxes, its messages and progress shown, and the loop that pumps it until a pass ends.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/run_output.h"
#include "job/options.h"
#include "sim/options/simulation.h"
#include "dialog/dorvane_dlg.h"
#include "platform/framework/headless_host.h"

namespace engine {

struct Session {
  // Outlives the dialog, which may still hold it open.
  std::unique_ptr<sim::Simulation> simulation;
  std::unique_ptr<CDorvaneDlg> dlg;
  std::unique_ptr<framework::HeadlessHost> host;
  std::chrono::steady_clock::time_point deadline;  // --timeout, for the whole operation
  RunOutput* output = nullptr;  // where the run tells what the dialog shows
  Pass pass = Pass::Read;       // the running pass, for its progress
  bool stopped = false;      // Stop was clicked at the deadline or on a signal
  // Program's verdict ("Program EEPROM succeeds!", "... Failed!"): hidden for an operation that
  // tells its own result; else `verdictNote` (when set) runs as it is shown and its text ends
  // the verdict's line.
  bool hideVerdict = false;
  std::function<std::string()> verdictNote;
  // Runs before any message is told: the part's record is stored before its result is told.
  std::function<void()> beforeMessage;
};

// Opens the dialog with the options in its boxes and, when asked for, the simulated
// programmers plugged in, answering to the IDs the dialog will search for. Its messages and
// progress are told to `output` from then on.
bool OpenSession(Session& session, const job::Options& options,
                 const std::optional<sim::ProgrammerSettings>& simulated, RunOutput& output);

// Pumps the dialog until no pass runs, or clicks Stop at the deadline or on a stop signal (then
// `stopped` is set). Afterwards a completed pass's 100% has been told.
void RunToTheEnd(Session& session);

// The programmer the run uses: the one at --path, else the first with the IDs; nothing when
// none is present.
std::optional<std::string> ProgrammerPath(const Session& session, const job::Options& options);

// The exit status an operation's end stands for.
int StatusOf(Outcome outcome, bool stopped);

// What stopped the operation: "stopped by SIGINT", ...
std::string StopLine(const job::Options& options);
// Tells what stopped the operation.
void ReportStop(const job::Options& options, RunOutput& output);

}  // namespace engine
