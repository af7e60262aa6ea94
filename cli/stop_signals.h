// Ctrl-C and SIGTERM act as the Stop button: they only mark the request, and the loop that
// drives the dialog clicks Stop.
#pragma once

namespace cli {

// Call before any other thread starts. A second signal ends the program the default way, for
// an operator who does not want to wait.
void InstallStopSignals();
bool StopSignalled();
// The signal that asked to stop, 0 when none did.
int StopSignal();

}  // namespace cli
