// Where the station's store lives when --station-db does not say.
#pragma once

#include <string>

namespace station {

// The station's data folder: $XDG_DATA_HOME/dorvane, or ~/.local/share/dorvane when it is unset
// (or not an absolute path); empty, with `error` set, when neither can be found.
std::string DataFolder(std::string& error);

// $XDG_DATA_HOME/dorvane/station.sqlite, or ~/.local/share/dorvane/station.sqlite when it is
// unset (or not an absolute path); empty, with `error` set, when neither can be found.
std::string DefaultStorePath(std::string& error);

// Creates the missing folders above `path`, each readable by its user only.
bool CreateFoldersFor(const std::string& path, std::string& error);

}  // namespace station
