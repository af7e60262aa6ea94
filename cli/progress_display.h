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

  // Told of each change the display shows, whatever its style (the --json progress events).
  using Listener = std::function<void(const std::string& buttonName, const std::string& caption)>;
  void SetListener(Listener listener) { listener_ = std::move(listener); }

  // A button's caption changed to a percentage ("37%") while its pass runs.
  void Show(const std::string& buttonName, const std::string& caption);
  // Ends a drawn bar's line, so what is printed next starts on a line of its own.
  void EndLine();

 private:
  void DrawBar(const std::string& buttonName, const std::string& caption);

  FILE* stream_;
  Style style_;
  Listener listener_;
  std::string last_;      // what was shown last, so an unchanged caption shows nothing
  bool barOpen_ = false;  // a bar is drawn and its line not yet ended
};

}  // namespace cli
