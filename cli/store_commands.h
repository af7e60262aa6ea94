// records and serials: what the station's store holds, for the line's engineer.
#pragma once

#include <cstdio>

#include "job/options.h"

namespace cli {

// Prints the records (CSV or JSON Lines) or the pools; returns the exit status.
int RunStoreCommand(const job::Options& options, FILE* out, FILE* err);

}  // namespace cli
