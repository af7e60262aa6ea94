/*
 * Checks the desktop program's leftover command-line words against a fixed table of Qt's options,
 * and builds the usage text. CheckDesktopArguments walks the words in order and stops at the first
 * --help, -h, --version or error. For every other word it asks FindQtOption, which matches the
 * name found after one or two dashes and before any '='. A Qt option that takes a value and has no
 * '=' also uses up the word after it.
 */
#include "app/desktop_arguments.h"

#include <cstring>

#include "files/transfer_log.h"

namespace {

struct QtOption {
  const char* name;  // without its dashes; Qt takes one or two
  bool takesValue;
};

// The options Qt documents for a widgets application.
constexpr QtOption kQtOptions[] = {
    {"platform", true}, {"platformpluginpath", true}, {"platformtheme", true},
    {"plugin", true},   {"qwindowgeometry", true},    {"qwindowicon", true},
    {"qwindowtitle", true}, {"style", true},          {"stylesheet", true},
    {"session", true},  {"display", true},            {"geometry", true},
    {"reverse", false}, {"widgetcount", false},       {"nograb", false},
    {"dograb", false},  {"sync", false},
};

const QtOption* FindQtOption(const std::string& word) {
  std::size_t dashes = 0;
  while (dashes < 2 && dashes < word.size() && word[dashes] == '-') ++dashes;
  // Without an '=', find returns npos, so the length becomes huge and substr clamps it to the
  // word's end. For example, "--style=fusion" has two dashes and its '=' at 7, which gives
  // "style".
  const std::string name = word.substr(dashes, word.find('=') - dashes);
  for (const QtOption& option : kQtOptions) {
    // A word with no leading dash never matches, so a bare word such as a file name is reported as
    // unexpected.
    if (dashes > 0 && name == option.name) return &option;
  }
  return nullptr;
}

}  // namespace

DesktopRequest CheckDesktopArguments(const std::vector<std::string>& rest, std::string& error) {
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string& word = rest[i];
    // Help and version win only if no earlier word has already failed, since an error returns at
    // once.
    if (word == "--help" || word == "-h") return DesktopRequest::Help;
    if (word == "--version") return DesktopRequest::Version;
    const QtOption* option = FindQtOption(word);
    if (option == nullptr) {
      // A lone "-" is too short to count as an option, so it is reported as an unexpected
      // argument.
      error = word.size() > 1 && word[0] == '-' ? "unknown option '" + word + "'"
                                                : "unexpected argument '" + word + "'";
      return DesktopRequest::Error;
    }
    // For "-style fusion", style takes a value and has no '=', so "fusion" is skipped. A trailing
    // "-style" is an error.
    if (option->takesValue && word.find('=') == std::string::npos) {
      if (i + 1 == rest.size()) {
        error = word + " needs a value";
        return DesktopRequest::Error;
      }
      ++i;
    }
  }
  return DesktopRequest::Run;
}

const char* DesktopUsageText() {
  static const std::string text = std::string("Usage: dorvane [simulation options] [Qt options]\n"
         "       dorvane --station [--fullscreen] [--job FILE] [simulation options]\n"
         "       dorvane --help | --version\n"
         "\n"
         "Opens the dialog that reads, writes and programs the serial EEPROM of a USB device\n"
         "over HID.\n"
         "\n"
         "Simulation options (dorvane-cli's; see dorvane-cli --help): --simulate, --sim-seed\n"
         "FILE, --sim-report-ms N, ..., --sim-dump FILE (written when the dialog ends). With\n"
         "any of them the dialog works against a simulated programmer.\n"
         "Qt options: -style NAME, -platform NAME, -reverse and the others Qt documents.\n"
         "\n"
         "--station opens the station window of a production line instead: one tile per\n"
         "port, the counters, Start and Stop (Space). Its job is the job file's alone\n"
         "(--job FILE; the operation program unless it names another), always as --loop;\n"
         "any other option is refused, and nothing of the job changes in the window. Each\n"
         "part's log is a file of its own in the job's log-dir (default: logs/ beside the\n"
         "job file). It opens maximised, or with --fullscreen on the whole screen.\n"
         "\n"
         "The transfer log is ") + TRANSFER_LOG_NAME + " in the current folder.\n";
  // The static string is built on the first call and lives until the program ends, so the returned
  // pointer stays valid.
  return text.c_str();
}
