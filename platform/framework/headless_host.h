// A dialog without a screen: controls held in memory, timers and posted messages run by a
// loop the caller drives, message boxes recorded and answered OK at once, the file chooser
// answered from a script. Tests and the command line drive the dialog through it; the thread
// that creates the host is the dialog thread and must be the one that drives it.
#pragma once

#ifdef _WIN32
// On Windows the same surface over a hidden window of the real dialog manager.
#include "platform/framework/win32/headless_host_win32.h"
#else

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/framework/dialog.h"
#include "platform/framework/headless_observer.h"
#include "platform/framework/linux/dialog_backend.h"

namespace framework {

class HeadlessHost final : public DialogBackend {
 public:
  // Creates the window from the dialog's registered template and runs OnInitDialog. Without a
  // template nothing is created (Created() is false).
  explicit HeadlessHost(CDialog& dialog);
  HeadlessHost(CDialog& dialog, const DialogTemplate& tmpl);
  ~HeadlessHost() override;
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  bool Created() const { return m_created; }

  // The operator. Each action is handled before it returns. A click reaches the dialog only
  // when the control exists and is enabled and the dialog has not ended.
  bool Click(int id);
  void PressEscape();
  // The default button's click; false when it is disabled.
  bool PressEnter();
  // Typing: replaces a box's text, cut to what the box takes from the operator.
  void SetText(int id, const std::string& text);
  void SetMinimized(bool minimized);
  // While held, no timer fires (they keep running and fire when due afterwards): shows what
  // happens through posted messages alone.
  void HoldTimers(bool held);

  std::string Text(int id) const;
  bool Enabled(int id) const;
  bool HasControl(int id) const;
  // Every text the control was given after it was created, in order.
  std::vector<std::string> CaptionHistory(int id) const;
  int RedrawCount(int id) const;
  int FocusedControl() const;
  HICON Icon(bool big) const;
  bool TimerRunning(UINT_PTR id) const;

  bool Ended() const { return m_ended; }
  INT_PTR Result() const;

  std::vector<std::string> MessageBoxes() const;
  std::vector<MessageBoxRecord> MessageBoxRecords() const;
  // The next file chooser picks this path, or is cancelled when given nothing. Choosers shown
  // with no answer left are cancelled.
  void ScriptFileDialog(std::optional<std::string> choice);
  std::vector<FileChoiceRequest> FileDialogRequests() const;
  void SetObserver(HeadlessObserver observer);

  // Delivers the messages posted so far, in order, then fires the timers that are due.
  // True when anything was delivered. Does nothing once the dialog has ended.
  bool PumpOnce();
  // Pumps until done() holds (true) or the limit passes (false).
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  void RunFor(std::chrono::milliseconds duration);

  // DialogBackend.
  bool SetControlText(int id, const std::string& text) override;
  void LimitControlText(int id, std::size_t maxLength) override;
  std::optional<std::string> ControlText(int id) const override;
  bool SetControlEnabled(int id, bool enabled) override;
  std::optional<bool> ControlEnabled(int id) const override;
  void RedrawControl(int id) override;
  void FocusControl(int id) override;
  void SetCaption(const std::string& caption) override;
  std::string Caption() const override;
  HICON SetIcon(HICON icon, bool big) override;
  bool IsMinimized() const override;
  RECT ClientRect() const override;
  void StartTimer(UINT_PTR id, UINT milliseconds) override;
  bool StopTimer(UINT_PTR id) override;
  void Post(HWND target, UINT message, WPARAM wParam, LPARAM lParam) override;
  int ShowMessageBox(const std::string& text, const std::string& caption, UINT type) override;
  std::optional<std::string> ChooseFile(const FileChoiceRequest& request) override;
  void End(INT_PTR result) override;
  INT_PTR RunModal() override;

 private:
  using Clock = std::chrono::steady_clock;

  HeadlessHost(CDialog& dialog, const DialogTemplate* tmpl);

  struct Control {
    int id;
    ControlKind kind;
    std::string text;
    std::size_t maxTyped = std::string::npos;  // what the operator can type
    bool enabled = true;
    std::vector<std::string> history;
    int redraws = 0;
  };
  struct Timer {
    UINT_PTR id;
    std::chrono::milliseconds period;
    Clock::time_point due;
  };
  struct PostedMessage {
    HWND target;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };

  Control* FindControl(int id);
  const Control* FindControl(int id) const;
  // Sleeps until a message is posted, a timer is due or a short slice has passed.
  void WaitForWork(Clock::time_point limit);

  CDialog& m_dialog;
  const DialogTemplate m_template;  // empty when the dialog has none
  bool m_created = false;
  std::atomic<bool> m_ended{false};

  mutable std::mutex m_mutex;  // everything below
  std::condition_variable m_wake;
  std::vector<Control> m_controls;
  std::vector<Timer> m_timers;
  std::deque<PostedMessage> m_posted;
  std::vector<MessageBoxRecord> m_messageBoxes;
  std::deque<std::optional<std::string>> m_fileChoices;
  std::vector<FileChoiceRequest> m_fileRequests;
  HeadlessObserver m_observer;
  std::string m_caption;
  HICON m_bigIcon = nullptr;
  HICON m_smallIcon = nullptr;
  bool m_minimized = false;
  bool m_timersHeld = false;
  int m_focused = 0;
  INT_PTR m_result = 0;
};

}  // namespace framework

#endif  // _WIN32
