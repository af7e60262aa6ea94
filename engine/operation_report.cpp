/*
 * Turns an operation's exit status into a RunResult and reads an OperationReport's told lines back
 * out: the reason in the run's own words, and the lines split by IsNoteLine into result lines and
 * notes.
 */
#include "engine/operation_report.h"

namespace engine {

// Only the completed, failed and stopped statuses get their own result; every other status, a
// programmer or file failure among them, is an Error.
RunResult ResultOf(int status) {
  switch (status) {
    case kExitCompleted:
      return RunResult::Pass;
    case kExitFailed:
      return RunResult::Fail;
    case kExitStopped:
      return RunResult::Stopped;
    default:
      return RunResult::Error;
  }
}

std::string OperationReport::Reason() const {
  auto first = [&](LineKind kind) -> const std::string* {
    for (const ToldLine& line : lines) {
      if (line.kind == kind && !line.text.empty()) return &line.text;
    }
    return nullptr;
  };
  auto lastNote = [&]() -> const std::string* {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
      if (IsNoteLine(line->kind)) return &line->text;
    }
    return nullptr;
  };
  // For a completed or failed part the first non-empty Result line wins and the last note is the
  // fallback; for any other status the order is swapped; a Crc line is the last resort, and an
  // empty string comes back when none was told.
  const bool partResult = status == kExitCompleted || status == kExitFailed;
  const std::string* reason = partResult ? first(LineKind::Result) : lastNote();
  if (reason == nullptr) reason = partResult ? lastNote() : first(LineKind::Result);
  if (reason == nullptr) reason = first(LineKind::Crc);
  return reason != nullptr ? *reason : std::string();
}

std::vector<std::string> OperationReport::ResultLines() const {
  std::vector<std::string> result;
  for (const ToldLine& line : lines) {
    if (!IsNoteLine(line.kind)) result.push_back(line.text);
  }
  return result;
}

std::vector<std::string> OperationReport::NoteLines() const {
  std::vector<std::string> notes;
  for (const ToldLine& line : lines) {
    if (IsNoteLine(line.kind)) notes.push_back(line.text);
  }
  return notes;
}

}  // namespace engine
