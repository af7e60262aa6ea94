#include "app/station_program.h"

#include <QApplication>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/station_window.h"
#include "sim/options/simulation.h"

namespace {

constexpr const char* kFullScreen = "--fullscreen";

// Qt ends the process when it finds no display; without one the refusal is on standard error
// alone, as before there was a box to show it in.
bool DisplayGiven() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

int ShowRefusal(const std::string& error) {
  QMessageBox box(QMessageBox::Critical, "Dorvane station: cannot start",
                  QString::fromStdString(error), QMessageBox::Ok);
  box.setObjectName("refusal");
  box.exec();
  return 2;
}

// The first word that is not the window's: the job is the job file's alone, so what runs is
// what the job file (and its SHA-256) says; only the simulation stands in for the line.
std::string WordNotForTheWindow(const std::vector<std::string>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const std::string name = word.substr(0, word.find('='));
    const bool simulation = name.starts_with("--sim");
    if (name == kFullScreen || name == "--job" || simulation) {
      // The value is the next word unless given with '='.
      const bool takesValue = name == "--job" || job::OptionTakesValue(name).value_or(false);
      if (takesValue && word.find('=') == std::string::npos) ++i;
      continue;
    }
    return name;
  }
  return {};
}

}  // namespace

std::string ParseStationWords(const std::vector<std::string>& words, StationStart& start) {
  for (const char* notHere : {"--all", "--json", "--help", "--version"}) {
    if (std::find(words.begin(), words.end(), notHere) != words.end()) {
      return std::string(notHere) + " does not apply to the station window";
    }
  }
  if (const std::string word = WordNotForTheWindow(words); !word.empty()) {
    return (word.starts_with("-") ? word : "'" + word + "'") +
           " does not apply to the station window: it runs a job file's job as it stands; give "
           "it in the job file (--job FILE)";
  }
  std::vector<std::string> loop = words;
  const auto fullScreen = std::remove(loop.begin(), loop.end(), kFullScreen);
  start.fullScreen = fullScreen != loop.end();
  loop.erase(fullScreen, loop.end());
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
  const std::string error = ParseStationWords(words, start);
  if (!error.empty()) {
    std::fprintf(stderr, "dorvane: %s\nTry 'dorvane --help'\n", error.c_str());
    if (!DisplayGiven()) return 2;
  }
  int argc = 1;
  char* argv[] = {const_cast<char*>(programName), nullptr};
  std::unique_ptr<QApplication> application;
  if (QApplication::instance() == nullptr) {
    application = std::make_unique<QApplication>(argc, argv);
  }
  if (!error.empty()) return ShowRefusal(error);
  StationWindow window(start.options, start.simulated);
  ShowStationWindow(window, start.fullScreen);
  return QApplication::exec();
}
