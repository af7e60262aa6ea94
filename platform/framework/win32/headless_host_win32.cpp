/*
 * Drives a dialog's hidden window from the command line. The constructor first routes the
 * framework's message boxes to this host, then creates the window and records each control's text.
 * Click, SetText and the pump then act on real controls. After acting, they compare every recorded
 * text with the current one and report each change to the observer. Message boxes are recorded,
 * reported and answered IDOK. The destructor destroys the window and clears the process-wide
 * route, which a later host's constructor would otherwise have replaced.
 */
#include "platform/framework/win32/headless_host_win32.h"

#include <algorithm>

#include "platform/framework/win32/hidden_dialog.h"
#include "platform/framework/win32/message_box_route.h"

namespace framework {
namespace {

// EnumChildWindows reports descendants one at a time; ids of 0 or below are skipped, so only
// controls with positive ids get tracked, and returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectControl(HWND control, LPARAM lParam) {
  const int id = ::GetDlgCtrlID(control);
  if (id > 0) reinterpret_cast<std::vector<int>*>(lParam)->push_back(id);
  return TRUE;
}

std::string WindowText(HWND window) {
  if (window == nullptr) return {};
  // One extra byte for the terminator GetWindowTextA writes: a 5-character text gets 6 bytes, then
  // the resize to the returned 5 drops it; a failing call returns 0 and leaves an empty string.
  std::string text(static_cast<std::size_t>(::GetWindowTextLengthA(window)) + 1, '\0');
  const int length = ::GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(length, 0)));
  return text;
}

bool IsEditBox(HWND control) {
  // A longer class name is cut to 15 characters and so can never equal "Edit"; the comparison
  // ignores case.
  char className[16] = {};
  ::GetClassNameA(control, className, sizeof className);
  return ::lstrcmpiA(className, "Edit") == 0;
}

}  // namespace

HeadlessHost::HeadlessHost(CDialog& dialog) : m_dialog(dialog) {
  // Set before the window exists so that a message box raised from OnInitDialog is already
  // recorded instead of shown.
  SetMessageBoxRoute([this](HWND, const std::string& text, const std::string& caption,
                            UINT type) { return OnMessageBox(text, caption, type); });
  m_window = CreateHiddenDialog(dialog);
  if (m_window == nullptr) return;
  std::vector<int> ids;
  ::EnumChildWindows(m_window, &CollectControl, reinterpret_cast<LPARAM>(&ids));
  // The baseline is the text after OnInitDialog, so its initial texts are not reported as changes.
  for (int id : ids) m_texts[id] = Text(id);
}

HeadlessHost::~HeadlessHost() {
  // IsWindow guards against a handle the dialog has already destroyed.
  if (m_window != nullptr && ::IsWindow(m_window)) ::DestroyWindow(m_window);
  SetMessageBoxRoute(nullptr);
}

bool HeadlessHost::Click(int id) {
  if (m_window == nullptr || !::IsWindow(m_window)) return false;
  HWND control = ::GetDlgItem(m_window, id);
  if (control == nullptr || !::IsWindowEnabled(control)) return false;
  // Delivered straight to the dialog object as the WM_COMMAND/BN_CLICKED notification a button
  // sends its parent: the low word is the id, lParam the control's handle.
  m_dialog.WindowProc(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                      reinterpret_cast<LPARAM>(control));
  NoticeTextChanges();
  return true;
}

void HeadlessHost::SetText(int id, const std::string& text) {
  HWND control = m_window != nullptr ? ::GetDlgItem(m_window, id) : nullptr;
  if (control == nullptr) return;
  std::string typed = text;
  if (IsEditBox(control)) {
    // WM_SETTEXT ignores the edit box's limit, so it is applied here as typing would: with a limit
    // of 8, "123456789" becomes "12345678".
    const auto limit = static_cast<std::size_t>(::SendMessageA(control, EM_GETLIMITTEXT, 0, 0));
    if (limit > 0 && typed.size() > limit) typed.resize(limit);
  }
  ::SetWindowTextA(control, typed.c_str());
  // Reports the typed text and any other control the dialog changed in response.
  NoticeTextChanges();
}

std::string HeadlessHost::Text(int id) const {
  // Empty both for a missing control and an empty text.
  return m_window != nullptr ? WindowText(::GetDlgItem(m_window, id)) : std::string();
}

bool HeadlessHost::Enabled(int id) const {
  HWND control = m_window != nullptr ? ::GetDlgItem(m_window, id) : nullptr;
  return control != nullptr && ::IsWindowEnabled(control);
}

std::vector<std::string> HeadlessHost::MessageBoxes() const {
  std::vector<std::string> texts;
  for (const MessageBoxRecord& box : m_messageBoxes) texts.push_back(box.text);
  return texts;
}

void HeadlessHost::SetObserver(HeadlessObserver observer) { m_observer = std::move(observer); }

bool HeadlessHost::PumpOnce() {
  bool delivered = false;
  MSG message;
  // Drains the whole queue for this thread, timers included, and checks texts after each message,
  // so the observer sees intermediate texts in order.
  while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    delivered = true;
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
    NoticeTextChanges();
  }
  return delivered;
}

bool HeadlessHost::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once, so slow done() calls count against the limit.
  const Clock::time_point end = Clock::now() + limit;
  while (true) {
    PumpOnce();
    // Checked after pumping, so a limit of zero still pumps once and returns true if done()
    // already holds.
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    // Zero or negative time left ends the wait with false.
    if (left.count() <= 0) return false;
    // Wakes for a posted message or a timer; a short slice lets done() see what needs no
    // message (a stop request).
    const auto slice = std::min(left, std::chrono::milliseconds(10));
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(slice.count()),
                                QS_ALLINPUT);
  }
}

void HeadlessHost::NoticeTextChanges() {
  // Only controls found at construction are tracked; one created later is never reported.
  for (auto& [id, seen] : m_texts) {
    std::string now = Text(id);
    if (now == seen) continue;
    seen = now;
    if (m_observer.controlText) m_observer.controlText(id, now);
  }
}

int HeadlessHost::OnMessageBox(const std::string& text, const std::string& caption, UINT type) {
  NoticeTextChanges();
  // Texts are flushed first so the observer sees the dialog as it was when it raised the box; the
  // answer is IDOK whatever buttons type asks for.
  MessageBoxRecord box{text, caption, type};
  m_messageBoxes.push_back(box);
  if (m_observer.messageBox) m_observer.messageBox(box);
  return IDOK;
}

}  // namespace framework
