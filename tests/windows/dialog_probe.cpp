// Lists the controls of the window with the given caption, one line each: id, window class and
// text; or, given a control's id, prints the screen point at the middle of that control, where
// xdotool clicks it. Run under the same wine as the program, it sees that program's windows.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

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

int PrintMiddle(HWND dialog, const char* idText) {
  char* end = nullptr;
  const long id = std::strtol(idText, &end, 10);
  HWND control = *end == '\0' ? ::GetDlgItem(dialog, static_cast<int>(id)) : nullptr;
  RECT rect{};
  if (control == nullptr || !::GetWindowRect(control, &rect)) {
    std::fprintf(stderr, "no control %s\n", idText);
    return 1;
  }
  std::printf("%ld %ld\n", (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fputs("usage: dialog_probe CAPTION [CONTROL_ID]\n", stderr);
    return 2;
  }
  HWND dialog = ::FindWindowA(nullptr, argv[1]);
  if (dialog == nullptr) {
    std::fprintf(stderr, "no window \"%s\"\n", argv[1]);
    return 1;
  }
  if (argc == 3) return PrintMiddle(dialog, argv[2]);
  ::EnumChildWindows(dialog, &PrintControl, 0);
  return 0;
}
