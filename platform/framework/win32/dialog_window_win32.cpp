// Showing a dialog on Windows: the dialog manager builds the window from the template in the
// module's resources and runs the modal loop; every message then reaches the dialog object's
// message map through the dialog procedure below.
#include <cstring>
#include <utility>
#include <vector>

#include "platform/framework/dialog.h"
#include "platform/framework/win32/hidden_dialog.h"
#include "platform/framework/win_app.h"

namespace {

// The message the dialog procedure is handing to a dialog. Nested sends (a handler sending to
// its own window) get a record of their own.
struct Delivery {
  const CDialog* dialog;
  bool leftToDialogManager;
};
thread_local Delivery* t_delivery = nullptr;

// Messages whose result a dialog procedure returns itself instead of through DWLP_MSGRESULT.
bool ResultReturnedDirectly(UINT message) {
  switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
      return true;
    default:
      return false;
  }
}

INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    ::SetWindowLongPtrA(window, DWLP_USER, lParam);
    dialog->Attach(window);
    // TRUE lets the dialog manager focus the first tab stop.
    return dialog->OnInitDialog();
  }
  // Messages before WM_INITDIALOG (WM_SETFONT, for one) find no object yet.
  auto* dialog = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(window, DWLP_USER));
  if (dialog == nullptr) return FALSE;

  Delivery delivery{dialog, false};
  Delivery* const outer = std::exchange(t_delivery, &delivery);
  const LRESULT result = dialog->WindowProc(message, wParam, lParam);
  t_delivery = outer;

  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrA(window, DWLP_USER, 0);
    dialog->Detach();
  }
  if (delivery.leftToDialogManager) return FALSE;
  if (ResultReturnedDirectly(message)) return static_cast<INT_PTR>(result);
  ::SetWindowLongPtrA(window, DWLP_MSGRESULT, result);
  return TRUE;
}

}  // namespace

namespace framework {

HWND CreateHiddenDialog(CDialog& dialog) {
  if (dialog.m_hWnd != nullptr) return nullptr;
  HINSTANCE module = AfxGetResourceHandle();
  HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(dialog.TemplateId()),
                                MAKEINTRESOURCEA(5));  // RT_DIALOG
  HGLOBAL loaded = found != nullptr ? ::LoadResource(module, found) : nullptr;
  const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
  const DWORD size = found != nullptr ? ::SizeofResource(module, found) : 0;
  if (bytes == nullptr || size < 12) return nullptr;
  // The same template with WS_VISIBLE taken out of its style. An extended template starts
  // with its version 1 and 0xFFFF; its style follows the help id and extended style.
  std::vector<unsigned char> copy(static_cast<const unsigned char*>(bytes),
                                  static_cast<const unsigned char*>(bytes) + size);
  WORD head[2];
  std::memcpy(head, copy.data(), sizeof head);
  const std::size_t styleAt = head[0] == 1 && head[1] == 0xFFFF ? 12 : 0;
  DWORD style;
  std::memcpy(&style, copy.data() + styleAt, sizeof style);
  style &= ~static_cast<DWORD>(WS_VISIBLE);
  std::memcpy(copy.data() + styleAt, &style, sizeof style);
  CWnd* parent = dialog.ParentWindow();
  HWND window = ::CreateDialogIndirectParamA(
      module, reinterpret_cast<LPCDLGTEMPLATEA>(copy.data()),
      parent != nullptr ? parent->m_hWnd : nullptr, &DialogProcedure,
      reinterpret_cast<LPARAM>(&dialog));
  return window;
}

}  // namespace framework

INT_PTR CDialog::DoModal() {
  if (m_hWnd != nullptr) return -1;
  CWnd* parent = ParentWindow();
  // -1 when the module has no such template.
  return ::DialogBoxParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(TemplateId()),
                           parent != nullptr ? parent->m_hWnd : nullptr, &DialogProcedure,
                           reinterpret_cast<LPARAM>(this));
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (t_delivery != nullptr && t_delivery->dialog == this) {
    t_delivery->leftToDialogManager = true;
    return 0;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}
