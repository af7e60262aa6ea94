// The Windows program's entry: the dialog comes from the module's resources.
#include <windows.h>

#include <cstdlib>

#include "platform/framework/win_app.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return AfxRun(__argc, __argv); }
