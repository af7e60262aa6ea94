/*
 * Wraps a window handle. WindowProc sends each message to the message map and passes it to
 * DefWindowProcA when the map does not handle it. It remembers the message while doing so, so that
 * Default can rerun the default handling from inside a handler. The other members pass straight to
 * the matching ANSI window calls on m_hWnd. Child controls come back as CWnd objects cached per id
 * and owned by the parent.
 */
#include "platform/framework/wnd.h"

#include "platform/framework/win_app.h"
#ifdef _WIN32
#include "platform/framework/win32/message_box_route.h"
#endif

CWnd::~CWnd() = default;

void CWnd::Attach(HWND window) {
  m_hWnd = window;
  // Cached child wrappers hold handles from the previous window, so they are dropped.
  m_children.clear();
}

HWND CWnd::Detach() {
  HWND window = m_hWnd;
  m_hWnd = nullptr;
  m_children.clear();
  return window;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Handlers may send further messages; Default() must see the one it is called for.
  const CurrentMessage outer = m_currentMessage;
  m_currentMessage = {message, wParam, lParam};
  LRESULT result = 0;
  if (!DispatchToMessageMap(message, wParam, lParam, &result)) {
    result = DefWindowProc(message, wParam, lParam);
  }
  // Restored for the outer handler: if a WM_TIMER handler sends WM_PAINT to this window, the
  // nested call sets WM_PAINT and then puts WM_TIMER back before the outer Default runs.
  m_currentMessage = outer;
  return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  // Outside any WindowProc call this passes the zeroed message, 0 with zero parameters.
  return DefWindowProc(m_currentMessage.message, m_currentMessage.wParam,
                       m_currentMessage.lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

CWnd* CWnd::GetDlgItem(int id) const {
  HWND control = ::GetDlgItem(m_hWnd, id);
  if (control == nullptr) return nullptr;
  // The same pointer comes back for an id on each call, with its handle refreshed. It stays valid
  // until Attach, Detach or destruction clears the cache.
  std::unique_ptr<CWnd>& child = m_children[id];
  if (!child) child = std::make_unique<CWnd>();
  child->m_hWnd = control;
  return child.get();
}

void CWnd::SetDlgItemText(int id, LPCSTR text) { ::SetDlgItemTextA(m_hWnd, id, text); }

int CWnd::GetDlgItemText(int id, LPSTR buffer, int size) const {
  return static_cast<int>(::GetDlgItemTextA(m_hWnd, id, buffer, size));
}

void CWnd::SetWindowText(LPCSTR text) { ::SetWindowTextA(m_hWnd, text); }

BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }

BOOL CWnd::RedrawWindow(LPCRECT updateRect, HRGN updateRegion, UINT flags) {
  return ::RedrawWindow(m_hWnd, updateRect, updateRegion, flags);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC timerProc) {
  return ::SetTimer(m_hWnd, id, elapse, timerProc);
}

BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }

void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  // WM_SETICON answers with the previously set icon of that size.
  return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL,
                                             reinterpret_cast<LPARAM>(icon)));
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
#ifdef _WIN32
  // Goes through the route, so under the headless host the box is recorded rather than shown.
  return framework::ShowMessageBox(m_hWnd, text, caption != nullptr ? caption : AfxGetAppName(),
                                   type);
#else
  return ::MessageBoxA(m_hWnd, text, caption != nullptr ? caption : AfxGetAppName(), type);
#endif
}

// Both only make sense inside WindowProc, where Default knows the current message.
void CWnd::OnTimer(UINT_PTR) { Default(); }

void CWnd::OnPaint() { Default(); }
