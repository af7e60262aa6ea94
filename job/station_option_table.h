// The station options' table, looked up by the command line's parser after its own, and the
// rules for which operations take them.
#pragma once

#include <string>
#include <vector>

#include "job/options.h"

namespace job {

struct StationOptionSpec {
  const char* name;
  bool takesValue;
  // Fills in the option; the error text, empty when the value was taken.
  std::string (*apply)(Options& options, const std::string& value);
};

const StationOptionSpec* FindStationOption(const std::string& name);

// The usage text's part about them, ending in an empty line.
const char* StationUsageText();

// After every word is read: the error for a station option that `operation` does not take,
// for a serial number without a source (or a source without --serial), or for an option of
// another kind given to records or serials (`given` names every option given); else empty.
std::string CheckStationOptions(const Options& options, Operation operation,
                                const std::vector<std::string>& given);

// Whether this build has the station's store (SQLite, libpq): not on Windows yet.
#ifdef _WIN32
inline constexpr bool kStoreBuilt = false;
#else
inline constexpr bool kStoreBuilt = true;
#endif

// In a build without the store: the refusal of records, serials and every option that keeps a
// record of a part (they all go through the store), naming what is missing; else empty.
std::string StoreRefusal(Operation operation, const std::vector<std::string>& given,
                         bool storeBuilt);

}  // namespace job
