#include "files/station_file.h"

// Windows' files carry ACLs, not owners and modes; their folders are the user's own.
std::string UntrustedStationFile(const std::string&) { return {}; }
std::string UntrustedStationFolder(const std::string&) { return {}; }
