// The window calls the framework and the dialog make: the real ones on Windows, our stand-ins
// elsewhere.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#else
#include "platform/win32/types.h"
#include "platform/win32/user.h"
#endif
