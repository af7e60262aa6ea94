// The progress display alone: the bar a terminal shows, and the plain lines for scripts.
#include "cli/progress_display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using cli::ProgressDisplay;

// Sends each caption to a display over a temporary file and returns every byte it wrote. The inner
// block destroys the display before the rewind, so output it writes when destroyed is included. If
// no temporary file can be made, a placeholder is returned, which makes the comparison fail
// instead of crashing.
std::string Shown(ProgressDisplay::Style style,
                  const std::vector<std::pair<std::string, int>>& captions) {
  FILE* stream = std::tmpfile();
  if (stream == nullptr) return "<no temporary file>";
  {
    ProgressDisplay display(stream, style);
    for (const auto& [button, percent] : captions) display.Show(button, percent);
    display.EndLine();
    display.EndLine();  // a second end adds nothing
  }
  std::rewind(stream);
  std::string text;
  for (int c; (c = std::fgetc(stream)) != EOF;) text += static_cast<char>(c);
  std::fclose(stream);
  return text;
}

// The repeated 37% shows up once in each style, so a caption that hasn't changed writes nothing.
// The bar has 30 cells: at 37%, 30 × 37 / 100 = 11.1, giving 11 '#'. Only one newline follows the
// two EndLine calls.
TEST(ProgressDisplay, ShowsEachChangeOnceInItsStyle) {
  const std::vector<std::pair<std::string, int>> captions = {
      {"Program EEPROM", 0}, {"Program EEPROM", 37}, {"Program EEPROM", 37},
      {"Program EEPROM", 100}};
  const struct {
    ProgressDisplay::Style style;
    std::string expected;
  } cases[] = {
      {ProgressDisplay::Style::Quiet, ""},
      {ProgressDisplay::Style::Lines,
       "Program EEPROM 0%\nProgram EEPROM 37%\nProgram EEPROM 100%\n"},
      {ProgressDisplay::Style::Bar,
       "\r[------------------------------] 0% Program EEPROM\033[K"
       "\r[###########-------------------] 37% Program EEPROM\033[K"
       "\r[##############################] 100% Program EEPROM\033[K\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(c.style, captions), c.expected);
  }
}

}  // namespace
