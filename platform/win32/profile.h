// The profile functions the settings use (Linux builds only). The profile is an INI file in the
// user's configuration folder: $XDG_CONFIG_HOME/Dorvane/Dorvane.ini, ~/.config when unset.
#pragma once

#include <string>

#include "platform/win32/types.h"

// The value of `key` in `section`, or `defaultValue` when the key is missing; copies at most
// size - 1 characters and returns how many it copied.
DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR returned,
                        DWORD size);
// Sets `key` in `section`, keeping every other section and key; the file is replaced whole, so
// a crash never leaves it half written.
BOOL WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value);

namespace platform {
std::string ProfilePath();
}
