// The stop requests of a Windows console: Ctrl-C, Ctrl-Break, and the console's close (or the
// user's log-off, the system's shutdown). The system calls the handler on a thread of its own.
#include <windows.h>

#include <csignal>

#include "engine/stop_signals.h"
#include "files/pending_removal.h"

namespace engine {
namespace {

// How long a close waits for the run to stop and end the process: the system ends it a few
// seconds after the handler is called anyway.
constexpr DWORD kCloseGraceMs = 4500;

int SignalOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return SIGINT;
    case CTRL_BREAK_EVENT:
      return SIGBREAK;
    default:
      return kConsoleClosed;
  }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const int signalNumber = SignalOf(event);
  if (!MarkStop(signalNumber) && signalNumber != kConsoleClosed) {
    // A second Ctrl-C or Ctrl-Break: no temporary file outlives the process, then the
    // system's own ending of it.
    RemovePendingFilesForExit();
    return FALSE;
  }
  if (signalNumber == kConsoleClosed) {
    // Returning would end the process now; the run stops and returns from main meanwhile.
    ::Sleep(kCloseGraceMs);
    RemovePendingFilesForExit();
  }
  return TRUE;
}

}  // namespace

void InstallStopSignals() { ::SetConsoleCtrlHandler(&OnConsoleEvent, TRUE); }

// A pipe whose reader has gone shows as a failed write, which the run reports where it writes.
bool StopWhenOutputClosed() { return false; }

}  // namespace engine
