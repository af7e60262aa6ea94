// The table of live windows: which dialog and backend each handle belongs to. Handles are
// never reused, so a message posted to a window that has gone finds nothing.
#pragma once

#include <optional>

#include "platform/framework/linux/dialog_backend.h"

class CWnd;

namespace framework {

struct WindowEntry {
  CWnd* dialog;             // the dialog this window is, or holds this control
  DialogBackend* backend;
  HWND dialogWindow;
  bool isControl;
  int controlId;            // for controls
};

HWND RegisterDialogWindow(CWnd& dialog, DialogBackend& backend);
// The first control registered with an id is the one GetDlgItem finds.
HWND RegisterControlWindow(HWND dialogWindow, int controlId);
// Removes the dialog and its controls.
void UnregisterDialogWindow(HWND dialogWindow);

std::optional<WindowEntry> LookUpWindow(HWND window);
HWND LookUpControl(HWND dialogWindow, int controlId);

// Hands the message to the window's backend while the table is locked, so the backend cannot
// go away meanwhile. False when the window does not exist or is a control (controls take no
// posted messages here).
bool PostToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace framework
