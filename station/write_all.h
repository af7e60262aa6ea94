// Writing a whole text to a file descriptor, through short writes and interrupted calls.
#pragma once

#include <string>

namespace station {

// False, with errno set, when the text could not all be written.
bool WriteAll(int fd, const std::string& text);

}  // namespace station
