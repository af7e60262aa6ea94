// Stop requests act as the Stop button: they only mark the request, and the loop that drives
// the dialog clicks Stop. On POSIX systems they are Ctrl-C, SIGTERM, SIGHUP (the terminal
// closed) and SIGQUIT, and a standard output whose reader has gone stops the run the same way,
// instead of SIGPIPE ending it (stop_signals_posix.cpp). On Windows they are the console's
// Ctrl-C, Ctrl-Break and close (stop_signals_win32.cpp).
#pragma once

namespace cli {

// Call before any other thread starts. A second request ends the program at once, for an
// operator who does not want to wait; the temporary files the run made are removed first, so
// nothing half-made is left. The same signal sent again by the same sender at once (GNU
// timeout signals the process and then its group) is the same request, not a second one.
void InstallStopSignals();
bool StopSignalled();
// The signal that asked to stop, 0 when none did; SIGPIPE when standard output was closed.
// On Windows: SIGINT for Ctrl-C, SIGBREAK for Ctrl-Break, kConsoleClosed for the console's
// close, log-off or shutdown.
int StopSignal();
// Marks a stop because the reader of standard output has gone; true when it has.
bool StopWhenOutputClosed();

// Records the first request; false when one was recorded before. For the two sides above.
bool MarkStop(int signalNumber);

inline constexpr int kConsoleClosed = -2;

}  // namespace cli
