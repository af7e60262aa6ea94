// --serial-cmd: a command of the operator's that prints each part's value.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "station/hex_bytes.h"

namespace station {

// What bounds a command: the run's deadline (--timeout), a stop asked for meanwhile, and the
// command's own limit (--serial-cmd-timeout).
struct CommandBounds {
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  std::function<bool()> stopRequested;  // none: nothing asks to stop
  std::chrono::milliseconds limit{10000};
};

enum class CommandEnd {
  Printed,  // it ended by itself: the value, or `error` saying what was wrong with it
  Stopped,  // a stop or the deadline came first
  TooLong,  // its own limit came first
};

// Runs `command` through /bin/sh, in a process group of its own, with DORVANE_PATH set to
// `programmerPath` (never put into the command's text) and reads the value from the first line
// it prints. Nothing, with `error` saying why (it failed, printed nothing, printed no
// hexadecimal bytes, or did not end in time: `end` says which), otherwise. Whatever of its group
// is left when the shell ends, or when a bound comes first, is ended (SIGTERM, then SIGKILL after
// a short grace), so nothing it started outlives the part.
std::optional<std::vector<std::uint8_t>> RunSerialCommand(const std::string& command,
                                                          const std::string& programmerPath,
                                                          const CommandBounds& bounds,
                                                          CommandEnd& end, std::string& error);

// Ends the groups of every command still running at once (SIGKILL): for a process that is
// ended at once on the operator's second stop.
void EndRunningCommands();

}  // namespace station
