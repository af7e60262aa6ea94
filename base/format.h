// printf's formatting into a string, for messages with numbers and names in them.
#pragma once

#include <cstdio>
#include <string>

// mingw-w64's C++ runtime formats as C99 does (%zu included), which its own archetype names.
#ifdef __MINGW_PRINTF_FORMAT
#define DORVANE_PRINTF_ARCHETYPE __MINGW_PRINTF_FORMAT
#else
#define DORVANE_PRINTF_ARCHETYPE printf
#endif

namespace base {

[[gnu::format(DORVANE_PRINTF_ARCHETYPE, 1, 2)]] std::string Format(const char* format, ...);

}  // namespace base
