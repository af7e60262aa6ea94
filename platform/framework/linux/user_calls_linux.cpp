// The window calls, routed by handle to the backend that shows the window.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "platform/framework/linux/dialog_backend.h"
#include "platform/framework/linux/window_registry.h"
#include "platform/framework/wnd.h"

// Painting has nowhere to draw on these backends; a device context is only a token.
struct HDC__ {
  int unused;
};
// An icon is known by its resource id; the backends draw the application's icon for it.
struct HICON__ {
  // The integer resource id LoadIconA was given; equal ids share one handle.
  UINT resourceId;
};

namespace {

using framework::WindowEntry;

constexpr UINT kMinimumTimerPeriod = 10;  // shorter periods are raised to this, as on Windows
// The size GetSystemMetrics reports for both icon dimensions.
constexpr int kIconSize = 32;

std::optional<WindowEntry> Window(HWND window) {
  if (window == nullptr) return std::nullopt;
  return framework::LookUpWindow(window);
}

// The dialog window itself, not one of its controls.
std::optional<WindowEntry> DialogWindow(HWND window) {
  std::optional<WindowEntry> entry = Window(window);
  if (entry && entry->isControl) return std::nullopt;
  return entry;
}

// Copies at most size - 1 characters and always terminates; for example "hello" into a buffer of
// size 4 gives "hel" and returns 3. A null buffer or a size of zero or less leaves the buffer
// untouched and returns 0.
int CopyText(const std::string& text, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

std::string TextOf(LPCSTR text) { return text != nullptr ? text : ""; }

struct OwnerlessBoxes {
  std::mutex mutex;
  framework::OwnerlessMessageBox handler;
};

OwnerlessBoxes& Ownerless() {
  static OwnerlessBoxes boxes;
  return boxes;
}

// Removes only spaces and tabs at both ends.
std::string Trimmed(std::string text) {
  const auto notSpace = [](char c) { return c != ' ' && c != '\t'; };
  text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
  text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
  return text;
}

// True only when the last dot lies in the final path component and is not its first character.
// "notes.txt" has an extension; "/tmp/a.b/file" does not (the dot is in a directory) and neither
// does "/tmp/.bashrc" (dot right after the slash).
bool HasExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
}

// Shared by the open and save choosers. The file buffer serves both as the initial name and as the
// result. FALSE is returned, with the buffer unchanged, when there is no buffer, the owner is not
// a known window, the backend gives nothing or an empty path, or the result does not fit.
BOOL ChooseFile(LPOPENFILENAMEA request, bool save) {
  if (request == nullptr || request->lpstrFile == nullptr || request->nMaxFile == 0) return FALSE;
  std::optional<WindowEntry> owner = Window(request->hwndOwner);
  if (!owner) return FALSE;
  framework::FileChoiceRequest choice;
  choice.save = save;
  choice.title = TextOf(request->lpstrTitle);
  choice.initialDirectory = TextOf(request->lpstrInitialDir);
  choice.initialName = TextOf(request->lpstrFile);
  choice.defaultExtension = TextOf(request->lpstrDefExt);
  choice.filters = framework::ParseFileFilter(request->lpstrFilter);
  choice.flags = request->Flags;
  std::optional<std::string> path = owner->backend->ChooseFile(choice);
  if (!path || path->empty()) return FALSE;
  // For example "report" with default extension "txt" becomes "report.txt", while "report.csv" is
  // kept as it is.
  if (!choice.defaultExtension.empty() && !HasExtension(*path)) {
    *path += "." + choice.defaultExtension;
  }
  // Checked after the extension is added and counting the terminator: "report.txt" needs an
  // nMaxFile of at least 11.
  if (path->size() + 1 > request->nMaxFile) return FALSE;
  CopyText(*path, request->lpstrFile, static_cast<int>(request->nMaxFile));
  return TRUE;
}

}  // namespace

namespace framework {

void SetOwnerlessMessageBox(OwnerlessMessageBox handler) {
  std::lock_guard lock(Ownerless().mutex);
  Ownerless().handler = std::move(handler);
}

// Reads description and pattern pairs until an empty string ends the list; for example "Text
// files\0*.txt\0\0" gives one filter, "Text files" with "*.txt". A description with nothing after
// it gets an empty pattern, and parsing stops there.
std::vector<FileFilter> ParseFileFilter(const char* filter) {
  std::vector<FileFilter> filters;
  if (filter == nullptr) return filters;
  while (*filter != '\0') {
    FileFilter entry;
    entry.description = Trimmed(filter);
    filter += std::strlen(filter) + 1;
    entry.pattern = Trimmed(filter);
    filters.push_back(entry);
    if (*filter == '\0') break;
    filter += std::strlen(filter) + 1;
  }
  return filters;
}

}  // namespace framework

HWND GetDlgItem(HWND dialog, int id) { return framework::LookUpControl(dialog, id); }

// An unknown dialog or control reads as empty text, so 0 is returned.
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  std::optional<WindowEntry> entry = DialogWindow(dialog);
  std::optional<std::string> text;
  if (entry) text = entry->backend->ControlText(id);
  return static_cast<UINT>(CopyText(text.value_or(""), buffer, size));
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  std::optional<WindowEntry> entry = DialogWindow(dialog);
  return entry && entry->backend->SetControlText(id, TextOf(text)) ? TRUE : FALSE;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  std::optional<WindowEntry> entry = DialogWindow(dialog);
  if (!entry) return FALSE;
  entry->backend->End(result);
  return TRUE;
}

// A control handle reads the control's text and a dialog handle reads the caption.
int GetWindowTextA(HWND window, LPSTR buffer, int size) {
  std::optional<WindowEntry> entry = Window(window);
  std::optional<std::string> text;
  if (entry) {
    text = entry->isControl ? entry->backend->ControlText(entry->controlId)
                            : std::optional<std::string>(entry->backend->Caption());
  }
  return CopyText(text.value_or(""), buffer, size);
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  std::optional<WindowEntry> entry = Window(window);
  if (!entry) return FALSE;
  if (entry->isControl) return entry->backend->SetControlText(entry->controlId, TextOf(text));
  entry->backend->SetCaption(TextOf(text));
  return TRUE;
}

// Returns TRUE when the control was disabled before the call and FALSE when it was enabled, with
// an id the backend does not know counted as enabled. The dialog window itself is left unchanged
// and FALSE is returned.
BOOL EnableWindow(HWND window, BOOL enable) {
  std::optional<WindowEntry> entry = Window(window);
  if (!entry || !entry->isControl) return FALSE;
  const bool wasEnabled = entry->backend->ControlEnabled(entry->controlId).value_or(true);
  entry->backend->SetControlEnabled(entry->controlId, enable != FALSE);
  return wasEnabled ? FALSE : TRUE;
}

// The dialog window itself always counts as enabled.
BOOL IsWindowEnabled(HWND window) {
  std::optional<WindowEntry> entry = Window(window);
  if (!entry) return FALSE;
  if (!entry->isControl) return TRUE;
  return entry->backend->ControlEnabled(entry->controlId).value_or(false) ? TRUE : FALSE;
}

BOOL IsWindow(HWND window) { return Window(window) ? TRUE : FALSE; }

// Only controls have their redraws counted; the dialog window succeeds without any effect.
BOOL RedrawWindow(HWND window, LPCRECT, HRGN, UINT) {
  std::optional<WindowEntry> entry = Window(window);
  if (!entry) return FALSE;
  if (entry->isControl) entry->backend->RedrawControl(entry->controlId);
  return TRUE;
}

BOOL IsIconic(HWND window) {
  std::optional<WindowEntry> entry = DialogWindow(window);
  return entry && entry->backend->IsMinimized() ? TRUE : FALSE;
}

// The rectangle is zeroed first, so a failed call, including one on a control handle, leaves it
// empty.
BOOL GetClientRect(HWND window, LPRECT rect) {
  if (rect == nullptr) return FALSE;
  *rect = RECT{0, 0, 0, 0};
  std::optional<WindowEntry> entry = DialogWindow(window);
  if (!entry) return FALSE;
  *rect = entry->backend->ClientRect();
  return TRUE;
}

// Runs the dialog's handler at once on the calling thread and returns its result; control handles
// and unknown windows get 0.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::optional<WindowEntry> entry = DialogWindow(window);
  if (!entry) return 0;
  return entry->dialog->WindowProc(message, wParam, lParam);
}

// Only EM_LIMITTEXT takes effect; every message returns 0.
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM) {
  std::optional<WindowEntry> entry = DialogWindow(dialog);
  if (entry && message == EM_LIMITTEXT) {
    entry->backend->LimitControlText(id, static_cast<std::size_t>(wParam));
  }
  return 0;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return framework::PostToWindow(window, message, wParam, lParam) ? TRUE : FALSE;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::optional<WindowEntry> entry = DialogWindow(window);
  if (!entry) return 0;
  // WM_SETICON is the one message handled here, and it returns the icon being replaced; all other
  // messages get 0.
  if (message == WM_SETICON) {
    HICON previous = entry->backend->SetIcon(reinterpret_cast<HICON>(lParam), wParam == ICON_BIG);
    return reinterpret_cast<LRESULT>(previous);
  }
  return 0;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC) {
  std::optional<WindowEntry> entry = DialogWindow(window);
  if (!entry) return 0;
  // Periods below kMinimumTimerPeriod are raised, so a 1 ms timer runs every 10 ms.
  entry->backend->StartTimer(id, std::max(elapse, kMinimumTimerPeriod));
  // Zero is the failure value, so success is never reported as zero.
  return id != 0 ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  std::optional<WindowEntry> entry = DialogWindow(window);
  return entry && entry->backend->StopTimer(id) ? TRUE : FALSE;
}

// A known owner, whether a dialog or a control, goes to its backend. Without one, the installed
// ownerless handler is copied under its lock and called after the lock is released. With no
// handler either, the box is written to standard error and answered IDOK.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // Windows captions a box "Error" when it is given none.
  const std::string title = caption != nullptr ? caption : "Error";
  std::optional<WindowEntry> entry = Window(owner);
  if (entry) return entry->backend->ShowMessageBox(TextOf(text), title, type);
  framework::OwnerlessMessageBox handler;
  {
    std::lock_guard lock(Ownerless().mutex);
    handler = Ownerless().handler;
  }
  if (handler) return handler(TextOf(text), title, type);
  std::fprintf(stderr, "%s: %s\n", title.c_str(), TextOf(text).c_str());
  return IDOK;
}

// Every window shares one static device context. The PAINTSTRUCT is cleared even when the window
// is unknown, and its paint rectangle is the client rectangle, which stays empty for a control.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  static HDC__ paintContext{};
  if (paint == nullptr) return nullptr;
  *paint = PAINTSTRUCT{};
  if (!Window(window)) return nullptr;
  paint->hdc = &paintContext;
  GetClientRect(window, &paint->rcPaint);
  return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

// Nothing is drawn; the call succeeds only when both the context and the icon are given.
BOOL DrawIcon(HDC dc, int, int, HICON icon) { return dc != nullptr && icon != nullptr; }

// Only integer resource ids are accepted; a named resource gives null. Each id maps to one handle
// that stays valid for the rest of the program.
HICON LoadIconA(HINSTANCE, LPCSTR name) {
  if (name == nullptr || !IS_INTRESOURCE(name)) return nullptr;
  static std::mutex mutex;
  static std::deque<HICON__> icons;  // a deque keeps the handles already given out in place
  const UINT id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name));
  std::lock_guard lock(mutex);
  for (HICON__& icon : icons) {
    if (icon.resourceId == id) return &icon;
  }
  icons.push_back(HICON__{id});
  return &icons.back();
}

// Only the icon size is answered; every other metric is 0.
int GetSystemMetrics(int index) {
  return index == SM_CXICON || index == SM_CYICON ? kIconSize : 0;
}

// Nothing needs initializing, so only the structure size is checked.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  return init != nullptr && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}

BOOL GetOpenFileNameA(LPOPENFILENAMEA request) { return ChooseFile(request, false); }

BOOL GetSaveFileNameA(LPOPENFILENAMEA request) { return ChooseFile(request, true); }
