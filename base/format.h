// printf's formatting into a string, for messages with numbers and names in them.
#pragma once

#include <string>

namespace base {

[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);

}  // namespace base
