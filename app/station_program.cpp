#include "app/station_program.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>

#include "app/station_window.h"
#include "sim/options/simulation.h"

std::string ParseStationWords(const std::vector<std::string>& words, StationStart& start) {
  for (const char* notHere : {"--all", "--json", "--help", "--version"}) {
    if (std::find(words.begin(), words.end(), notHere) != words.end()) {
      return std::string(notHere) + " does not apply to the station window";
    }
  }
  std::vector<std::string> loop = words;
  loop.push_back("--loop");
  // A job without an operation programs.
  const job::ParseResult parsed = job::ParseCommandLine(loop, job::Operation::Program);
  if (parsed.outcome != job::ParseOutcome::Run) return parsed.error;
  start.options = parsed.options;
  if (start.options.simulation.enabled) {
    std::string error;
    start.simulated = sim::SimulatedProgrammerSettings(start.options.simulation, error);
    if (!start.simulated) return error;
  }
  return {};
}

int RunStationProgram(const std::vector<std::string>& words, const char* programName) {
  StationStart start;
  if (const std::string error = ParseStationWords(words, start); !error.empty()) {
    std::fprintf(stderr, "dorvane: %s\nTry 'dorvane --help'\n", error.c_str());
    return 2;
  }
  int argc = 1;
  char* argv[] = {const_cast<char*>(programName), nullptr};
  QApplication application(argc, argv);
  StationWindow window(start.options, start.simulated);
  window.show();
  return QApplication::exec();
}
