/*
 * Finds the store's default place on POSIX systems from XDG_DATA_HOME or HOME, and creates the
 * folders above a path one level at a time. DefaultStorePath builds on DataFolder and passes on
 * its empty result and its error.
 */
#include "store/store_place.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace station {

std::string DataFolder(std::string& error) {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string folder;
  // Only an absolute XDG_DATA_HOME counts; a relative or empty one falls back to HOME.
  if (data != nullptr && data[0] == '/') {
    folder = data;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    folder = std::string(home) + "/.local/share";
  } else {
    error = "neither XDG_DATA_HOME nor HOME is set; give --station-db";
    return {};
  }
  return folder + "/dorvane";
}

std::string DefaultStorePath(std::string& error) {
  const std::string folder = DataFolder(error);
  return folder.empty() ? folder : folder + "/station.sqlite";
}

bool CreateFoldersFor(const std::string& path, std::string& error) {
  // The search starts at 1 so that a leading root slash gives no empty folder name: "/a/b/c.db"
  // creates "/a", then "/a/b", and never the file itself.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    // A folder that is already there is not an error; only newly created folders get mode 0700.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot create the folder '" + folder + "': " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace station
