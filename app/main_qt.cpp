// The Linux desktop program: the dialog in a Qt window; with simulation options (the command
// line's), against the simulated programmer.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/desktop_arguments.h"
#include "app/desktop_simulation.h"
#include "app/station_program.h"
#include "dialog/dialog_template.h"
#include "platform/framework/qt/qt_application.h"

int main(int argc, char** argv) {
  // The station window takes the command line's job options, not the dialog's words.
  std::vector<std::string> words(argv + 1, argv + argc);
  if (const auto station = std::find(words.begin(), words.end(), "--station");
      station != words.end()) {
    words.erase(station);
    return RunStationProgram(words, argv[0]);
  }
  DesktopSimulation desktop;
  const std::string error =
      StartDesktopSimulation(std::vector<std::string>(argv + 1, argv + argc), desktop);
  if (!error.empty()) {
    std::fprintf(stderr, "dorvane: %s\n(the simulation options are dorvane-cli's: see "
                         "dorvane-cli --help)\n", error.c_str());
    return 2;
  }
  std::string wordError;
  switch (CheckDesktopArguments(desktop.rest, wordError)) {
    case DesktopRequest::Help:
      std::fputs(DesktopUsageText(), stdout);
      return 0;
    case DesktopRequest::Version:
      std::printf("%s\n", kDesktopVersionText);
      return 0;
    case DesktopRequest::Error:
      std::fprintf(stderr, "dorvane: %s\nTry 'dorvane --help'\n", wordError.c_str());
      return 2;
    case DesktopRequest::Run:
      break;
  }
  // Qt sees only the words that are not ours.
  std::vector<char*> qtArguments{argv[0]};
  for (std::string& word : desktop.rest) qtArguments.push_back(word.data());
  qtArguments.push_back(nullptr);
  int qtCount = static_cast<int>(qtArguments.size()) - 1;

  RegisterDorvaneDialogTemplate();
  int status = framework::RunQtApplication(qtCount, qtArguments.data());
  if (!FinishDesktopSimulation(desktop)) {
    std::fprintf(stderr, "dorvane: cannot write the --sim-dump file '%s'\n",
                 desktop.options.dumpFile->c_str());
    if (status == 0) status = 1;
  }
  return status;
}
