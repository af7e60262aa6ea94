// Lists the controls of the window with the given caption, one line each: id, window class and
// text. Run under the same wine as the program, it sees that program's windows.
#include <windows.h>

#include <cstdio>

namespace {

BOOL CALLBACK PrintControl(HWND control, LPARAM) {
  char className[64] = {};
  char text[256] = {};
  ::GetClassNameA(control, className, sizeof className);
  // WM_GETTEXT reaches the control itself; GetWindowText would not ask another process's edit.
  ::SendMessageA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  std::printf("%d %s %s\n", static_cast<short>(::GetDlgCtrlID(control)), className, text);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: dialog_probe CAPTION\n", stderr);
    return 2;
  }
  HWND dialog = ::FindWindowA(nullptr, argv[1]);
  if (dialog == nullptr) {
    std::fprintf(stderr, "no window \"%s\"\n", argv[1]);
    return 1;
  }
  ::EnumChildWindows(dialog, &PrintControl, 0);
  return 0;
}
