/*
 * Prints a run's lines as the command line does: results to out, notes to err after the program's
 * name. The progress display's line is ended before each line, and progress also goes to the JSON
 * events.
 */
#include "cli/text_output.h"

namespace cli {

std::vector<std::string> PrintedLines(engine::LineKind kind, const std::string& text) {
  if (!engine::IsNoteLine(kind)) return {text};
  std::vector<std::string> lines{"dorvane-cli: " + text};
  if (kind == engine::LineKind::UsageFailure) lines.push_back("Try 'dorvane-cli --help'");
  return lines;
}

std::vector<std::string> PrintedLines(const engine::OperationReport& report, bool notes) {
  std::vector<std::string> lines;
  for (const engine::ToldLine& told : report.lines) {
    // Keeps only the lines of the kind asked for, so a report can be printed in two parts, results
    // and notes.
    if (engine::IsNoteLine(told.kind) != notes) continue;
    for (std::string& line : PrintedLines(told.kind, told.text)) lines.push_back(std::move(line));
  }
  return lines;
}

void TextOutput::Line(engine::LineKind kind, const std::string& text) {
  progress_.EndLine();
  FILE* const stream = engine::IsNoteLine(kind) ? err_ : out_;
  for (const std::string& line : PrintedLines(kind, text)) {
    std::fprintf(stream, "%s\n", line.c_str());
  }
  std::fflush(stream);
}

void TextOutput::Progress(engine::Pass pass, int percent) {
  progress_.Show(engine::PassCaption(pass), percent);
  json_.Progress(pass, percent);
}

}  // namespace cli
