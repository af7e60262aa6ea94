// Progress captions and the end of a pass travel from the worker to the dialog thread as posted
// messages, so the worker never waits on the dialog.
#include <cstdio>

#include "dialog/dorvane_dlg.h"

void CDorvaneDlg::OnPassProgress(int progressId, int percent) {
  ::PostMessageA(m_hWnd, WM_TRANSFER_PROGRESS, m_nPass,
                 MAKELPARAM(static_cast<WORD>(progressId), static_cast<WORD>(percent)));
}

LRESULT CDorvaneDlg::OnTransferProgress(WPARAM pass, LPARAM progress) {
  // A caption from a pass that has ended would overwrite the restored button caption.
  if (pass != m_nPass || m_transfer.m_hThread == nullptr) {
    return 0;
  }
  const int controlId = LOWORD(static_cast<std::uintptr_t>(progress));
  const int percent = static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(progress)));
  char caption[32];
  std::snprintf(caption, sizeof caption, "%d%%", percent);
  ::SetDlgItemTextA(m_hWnd, controlId, caption);
  ::RedrawWindow(::GetDlgItem(m_hWnd, controlId), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  if (m_progressListener) m_progressListener(percent);
  return 0;
}

void CDorvaneDlg::OnPassEnded() { ::PostMessageA(m_hWnd, WM_TRANSFER_DONE, m_nPass, 0); }

LRESULT CDorvaneDlg::OnTransferDone(WPARAM pass, LPARAM) {
  // The news of a pass that has already been finished (by the timer) is dropped.
  if (pass == m_nPass) {
    FinishCompletedPass();
  }
  return 0;
}
