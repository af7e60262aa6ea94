// Windows: a dialog's window made from its template in the program's resources, like the one
// DoModal shows, but never visible and without a modal loop of its own.
#pragma once

#include "platform/framework/dialog.h"

namespace framework {

// The window, after OnInitDialog has run; null when the program has no such template.
HWND CreateHiddenDialog(CDialog& dialog);

}  // namespace framework
