// Showing a dialog on Windows: the dialog manager builds the window from the template in the
// module's resources and runs the modal loop; every message then reaches the dialog object's
// message map through the dialog procedure below.
#include <utility>

#include "platform/framework/dialog.h"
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
