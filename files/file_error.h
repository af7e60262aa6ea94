// Why a file could not be used, in words an operator can act on.
#pragma once

#include <string>

// The system's text for `error` (an errno value), with our own words where the system's would
// mislead: a folder, a file another program holds, something that is no regular file.
std::string FileErrorText(int error);

// errno values the file helpers set for conditions the system reports otherwise or not at all.
inline constexpr int FILE_ERROR_HELD = -1001;        // another holder has the file open
inline constexpr int FILE_ERROR_NOT_REGULAR = -1002; // a FIFO, a device, a socket
