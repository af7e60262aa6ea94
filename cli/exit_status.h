// What the command line's exit status tells a script.
#pragma once

namespace cli {

inline constexpr int kExitCompleted = 0;  // Program: verified
inline constexpr int kExitFailed = 1;     // a failure message was shown
inline constexpr int kExitUsage = 2;
inline constexpr int kExitStopped = 3;    // by --timeout, Ctrl-C or SIGTERM

}  // namespace cli
