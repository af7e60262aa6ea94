// The name of the file that holds a part's contents as they were before a write:
// <programmer>-<UTC time YYYYMMDDTHHMMSSZ>-<CRC-32>.hex.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace station {

// Whether `c` may stand in a file name as it is on every system: a letter, a digit, '.', '_'
// or '-'.
bool PlainNameCharacter(char c);

// The device path's last component, with anything but letters, digits, '.', '_' and '-' made
// '-' and no leading '.' ("/dev/hidraw3" gives "hidraw3", "sim:0" gives "sim-0"); "programmer"
// when nothing is left.
std::string ProgrammerFileName(const std::string& devicePath);

// The backup's name; `attempt` 2 and on, for when the name is taken, put "-2", ... before
// ".hex".
std::string BackupFileName(const std::string& devicePath, std::time_t when, std::uint32_t crc,
                           int attempt = 1);

}  // namespace station
