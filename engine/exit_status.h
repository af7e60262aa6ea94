// What the command line's exit status tells a script.
#pragma once

namespace engine {

inline constexpr int kExitCompleted = 0;   // done (program, erase: verified; verify: equal)
inline constexpr int kExitFailed = 1;      // the part failed: mismatch, not blank, write refused
inline constexpr int kExitUsage = 2;
inline constexpr int kExitStopped = 3;     // by --timeout, a signal or a closed standard output
inline constexpr int kExitProgrammer = 4;  // none found, no access, unplugged during the pass
inline constexpr int kExitFile = 5;        // a file could not be read, parsed or written
// Refused by a guard before anything was written: a protected range, an unexpected CRC, an
// exhausted pool, a failed serial command, the station database unavailable.
inline constexpr int kExitRefused = 6;

}  // namespace engine
