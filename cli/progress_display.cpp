/*
 * Shows progress on a stream in one of three styles. Show skips repeats of the last text; it
 * remembers that text even in the quiet style, then prints a line or redraws the bar in place with
 * a carriage return. EndLine ends a drawn bar's line once, so later output starts on a fresh line.
 */
#include "cli/progress_display.h"

#include <algorithm>
#include <string>

namespace cli {
namespace {
constexpr int kBarWidth = 30;
}  // namespace

ProgressDisplay::ProgressDisplay(FILE* stream, Style style) : stream_(stream), style_(style) {}

void ProgressDisplay::Show(const std::string& buttonName, int percent) {
  const std::string caption = std::to_string(percent) + "%";
  std::string shown = buttonName + " " + caption;
  if (shown == last_) return;
  // last_ is updated before the quiet check, so a repeat is recognised in every style.
  last_ = std::move(shown);
  if (style_ == Style::Quiet) return;
  if (style_ == Style::Lines) {
    std::fprintf(stream_, "%s\n", last_.c_str());
  } else {
    DrawBar(buttonName, percent, caption);
  }
  std::fflush(stream_);
}

void ProgressDisplay::DrawBar(const std::string& buttonName, int percent,
                              const std::string& caption) {
  // At 45%, 45 × 30 / 100 gives 13 '#' and 17 '-'. The clamp keeps the counts within 0 to 30 for
  // values outside 0–100.
  const int filled = std::clamp(percent, 0, 100) * kBarWidth / 100;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarWidth - filled), '-');
  // The line is cleared to its end, so a shorter caption leaves nothing behind.
  std::fprintf(stream_, "\r[%s] %s %s\033[K", bar.c_str(), caption.c_str(), buttonName.c_str());
  barOpen_ = true;
}

void ProgressDisplay::EndLine() {
  // Nothing is written unless a bar is still open, so repeated calls add no blank lines.
  if (!barOpen_) return;
  std::fputc('\n', stream_);
  std::fflush(stream_);
  barOpen_ = false;
}

}  // namespace cli
