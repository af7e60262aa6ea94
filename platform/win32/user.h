// Windows, dialogs and their controls: the subset the dialog and the framework call (Linux
// builds only). Each call is routed by its window handle to the backend that shows that window.
// Calls are made on the dialog thread, except PostMessageA, which any thread may call.
#pragma once

#include "platform/win32/types.h"

using HWND = struct HWND__*;
using HICON = struct HICON__*;
using HCURSOR = HICON;
using HDC = struct HDC__*;
using HINSTANCE = struct HINSTANCE__*;
using HRGN = struct HRGN__*;
using HMODULE = HINSTANCE;

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Messages.
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_ICONERASEBKGND = 0x0027;
inline constexpr UINT WM_QUERYDRAGICON = 0x0037;
inline constexpr UINT WM_SETICON = 0x0080;
// The most characters an operator can type into an edit box (wParam).
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// Notification codes carried in the high word of WM_COMMAND's wParam.
inline constexpr UINT BN_CLICKED = 0;

inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;

// Message boxes and dialog results.
inline constexpr UINT MB_OK = 0x00000000u;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_UPDATENOW = 0x0100;

inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;

constexpr WORD LOWORD(std::uintptr_t value) { return static_cast<WORD>(value & 0xFFFFu); }
constexpr WORD HIWORD(std::uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFFu); }
constexpr WPARAM MAKEWPARAM(std::uintptr_t low, std::uintptr_t high) {
  return static_cast<WPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
constexpr LPARAM MAKELPARAM(std::uintptr_t low, std::uintptr_t high) {
  return static_cast<LPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
// A resource named by number rather than by text.
inline LPSTR MAKEINTRESOURCEA(std::uintptr_t id) {
  return reinterpret_cast<LPSTR>(id & 0xFFFFu);
}
inline bool IS_INTRESOURCE(LPCSTR name) {
  return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0;
}

// Dialog items. A text buffer receives at most size - 1 characters and a terminating zero.
HWND GetDlgItem(HWND dialog, int id);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
BOOL EndDialog(HWND dialog, INT_PTR result);

// Any window: a control or a dialog (whose text is its caption).
int GetWindowTextA(HWND window, LPSTR buffer, int size);
BOOL SetWindowTextA(HWND window, LPCSTR text);
// Returns TRUE when the window was disabled before the call.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL IsWindow(HWND window);
BOOL RedrawWindow(HWND window, LPCRECT updateRect, HRGN updateRegion, UINT flags);
BOOL IsIconic(HWND window);
BOOL GetClientRect(HWND window, LPRECT rect);

// Delivered at once, on the calling thread, which must be the window's own.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// To a control of a dialog; the controls here understand EM_LIMITTEXT only.
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// Queued for the window's thread; safe from any thread and never waits for the window.
// FALSE when the window does not exist.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// WM_TIMER every elapse milliseconds until killed; setting a running id again restarts it.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC timerProc);
BOOL KillTimer(HWND window, UINT_PTR id);

// Modal; returns the id of the button that closed it (IDOK).
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Painting and icons.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
int GetSystemMetrics(int index);

// Common controls: nothing to start here.
struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
using LPINITCOMMONCONTROLSEX = INITCOMMONCONTROLSEX*;
inline constexpr DWORD ICC_WIN95_CLASSES = 0x000000FFu;
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// The file chooser. The filter is pairs of zero-terminated description and pattern, ended by an
// empty string. On success lpstrFile holds the chosen path.
struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  LPCSTR lpstrDefExt;
};
using LPOPENFILENAMEA = OPENFILENAMEA*;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002u;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004u;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800u;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000u;
inline constexpr DWORD OFN_NONETWORKBUTTON = 0x00020000u;
inline constexpr DWORD OFN_EXPLORER = 0x00080000u;
BOOL GetOpenFileNameA(LPOPENFILENAMEA request);
BOOL GetSaveFileNameA(LPOPENFILENAMEA request);
