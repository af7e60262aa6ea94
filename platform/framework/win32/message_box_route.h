// Windows: where the framework's message boxes go. Normally to the screen; while a route is
// set (the command line's hidden dialog), to it instead.
#pragma once

#include <functional>
#include <string>

#include "platform/framework/window_api.h"

namespace framework {

using MessageBoxRoute =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;

void SetMessageBoxRoute(MessageBoxRoute route);
int ShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

}  // namespace framework
