// dorvane --station [--fullscreen] [--job FILE] [simulation options]: the station window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "job/options.h"
#include "sim/programmer.h"

struct StationStart {
  job::Options options;
  std::optional<sim::ProgrammerSettings> simulated;
  bool fullScreen = false;  // --fullscreen: the window's own word, a kiosk's whole screen
};

// The station's job from the words after --station: a job file's (the operation is program
// unless it names another) and the simulation options, always a loop; any other option is
// refused, naming it. Returns the error, empty when it can run.
std::string ParseStationWords(const std::vector<std::string>& words, StationStart& start);

// `words`: the program's words without --station. The exit status: 2 when the words or the
// job cannot be used, told on standard error and, with a display, in a message box. Makes the
// application unless there is one already.
int RunStationProgram(const std::vector<std::string>& words, const char* programName);
