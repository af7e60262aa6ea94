// The shift of the station and job a run names, as its store holds it: what a station shows
// beside its own run's counts, and its new start.
#pragma once

#include <optional>
#include <string>

#include "job/options.h"
#include "store/store.h"

namespace engine {

// The shift as stored; none without a store in use, before one has begun, or when the store
// cannot be read. Changes nothing.
std::optional<station::Shift> StoredShift(const job::Options& options);

// The shift a station's run goes on with: as stored, begun now when there is none yet; none
// without a store in use or when the store cannot be used.
std::optional<station::Shift> ShiftOfTheRun(const job::Options& options);

// Begins a new shift of the station and job in their store: 0 with `line` telling it, or the
// exit status with `line` telling why not.
int StartNewShift(const job::Options& options, std::string& line);

}  // namespace engine
