// A window: its handle, its window procedure (message map first, then the default handling)
// and the window calls as members.
#pragma once

#include <map>
#include <memory>

#include "platform/framework/cmd_target.h"

class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  ~CWnd() override;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }

  // Binds the object to a window handle, or forgets it when the window goes away.
  void Attach(HWND window);
  HWND Detach();

  // Every message for the window comes through here.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The default handling of the message being processed.
  LRESULT Default();

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // A child control; null when the window has none with this id.
  CWnd* GetDlgItem(int id) const;
  void SetDlgItemText(int id, LPCSTR text);
  int GetDlgItemText(int id, LPSTR buffer, int size) const;
  void SetWindowText(LPCSTR text);
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL RedrawWindow(LPCRECT updateRect = nullptr, HRGN updateRegion = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC timerProc = nullptr);
  BOOL KillTimer(UINT_PTR id);
  BOOL IsIconic() const;
  void GetClientRect(LPRECT rect) const;
  HICON SetIcon(HICON icon, BOOL bigIcon);
  // Modal, owned by this window; the caption defaults to the application's name.
  int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);

  // Handlers a derived map may name; both leave the message to the default handling.
  void OnTimer(UINT_PTR id);
  void OnPaint();

 private:
  struct CurrentMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  CurrentMessage m_currentMessage{};
  mutable std::map<int, std::unique_ptr<CWnd>> m_children;
};
