// The one note that tells which file or programmer a run ended on, and why.
#pragma once

#include <string>

#include "engine/own_operations.h"

namespace engine {

// For an operation whose dialog outcome is a file or programmer failure; nothing otherwise.
void ReportFailure(const Run& run);
// That line without "dorvane-cli: "; empty for any other outcome.
std::string FailureLine(const Run& run);

// A guard's refusal before anything was written: "refused: REASON"; returns kExitRefused.
int ReportRefusal(const Run& run, const std::string& reason);
// That refusal's words: "refused: REASON".
std::string RefusalLine(const std::string& reason);

// A file the operation must write before its pass and could not (`role`: "backup"), with the
// reason (an errno value or a FILE_ERROR_); returns kExitFile.
int ReportUnwritableBefore(const Run& run, const char* role, const std::string& path, int error);

}  // namespace engine
