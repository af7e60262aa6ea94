// The operation's progress on standard error: a bar on a terminal, one plain line per change
// otherwise (for scripts and CI logs), nothing when asked to be quiet.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace cli {

class ProgressDisplay {
 public:
  enum class Style { Quiet, Lines, Bar };

  ProgressDisplay(FILE* stream, Style style);

  // A pass's button shows a new percentage while the pass runs.
  void Show(const std::string& buttonName, int percent);
  // Ends a drawn bar's line, so what is printed next starts on a line of its own.
  void EndLine();

 private:
  void DrawBar(const std::string& buttonName, int percent, const std::string& caption);

  FILE* stream_;
  Style style_;
  std::string last_;      // what was shown last, so an unchanged caption shows nothing
  bool barOpen_ = false;  // a bar is drawn and its line not yet ended
};

}  // namespace cli
