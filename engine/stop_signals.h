// Stop requests act as the Stop button: they only mark the request, and the loop that drives
// the dialog clicks Stop. On POSIX systems they are Ctrl-C, SIGTERM, SIGHUP (the terminal
// closed) and SIGQUIT, and a standard output whose reader has gone stops the run the same way,
// instead of SIGPIPE ending it (stop_signals_posix.cpp). On Windows they are the console's
// Ctrl-C, Ctrl-Break and close (stop_signals_win32.cpp).
#pragma once

namespace engine {

// Call before any other thread starts. A second request ends the program at once, for an
// operator who does not want to wait; the temporary files the run made are removed first, so
// nothing half-made is left. The same signal sent again by the same sender at once (GNU
// timeout signals the process and then its group) is the same request, not a second one.
void InstallStopSignals();
bool StopSignalled();

// For a station that runs part after part: from now on the first signal only asks to finish
// (no new part; the parts in progress run to their end), the second stops the passes as the
// Stop button does (StopSignalled), and a third ends the program at once.
void FinishOnFirstSignal();
// The signal that asked to finish (or to stop), 0 when none did.
int FinishSignal();
// The signal that asked to stop, 0 when none did; SIGPIPE when standard output was closed.
// On Windows: SIGINT for Ctrl-C, SIGBREAK for Ctrl-Break, kConsoleClosed for the console's
// close, log-off or shutdown.
int StopSignal();
// Marks a stop because the reader of standard output has gone; true when it has.
bool StopWhenOutputClosed();

// For the two sides above. Records a request as finish or stop (see FinishOnFirstSignal); false
// when both were recorded before, so the program must end at once.
bool MarkStop(int signalNumber);
// Records a stop and a finish at once (a standard output whose reader has gone).
void MarkStopAndFinish(int signalNumber);

inline constexpr int kConsoleClosed = -2;

// The station window's Stop button, as the signals: the first asks to finish, the second to stop
// the passes. Told apart from a signal by its number.
inline constexpr int kStopButton = -3;
void RequestFinish();
void RequestStopNow();
// Forgets the requests, for a station started again after it ended.
void ClearStopRequests();

}  // namespace engine
