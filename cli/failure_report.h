// The one line on standard error that tells which file or programmer a run ended on, and why.
#pragma once

#include "cli/own_operations.h"

namespace cli {

// For an operation whose dialog outcome is a file or programmer failure; nothing otherwise.
void ReportFailure(const Run& run);
// That line without "dorvane-cli: "; empty for any other outcome.
std::string FailureLine(const Run& run);

}  // namespace cli
