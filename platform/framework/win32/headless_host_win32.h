// Windows: the command line's dialog on the real dialog manager, in a window that is never
// shown. The dialog's calls reach real controls, timers and posted messages; its message boxes
// are recorded and answered OK instead of shown. The thread that creates the host is the
// dialog thread and must be the one that drives it.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/framework/dialog.h"
#include "platform/framework/headless_observer.h"

namespace framework {

class HeadlessHost {
 public:
  // Creates the window from the dialog's template in the program's resources and runs
  // OnInitDialog. Without a template nothing is created (Created() is false).
  explicit HeadlessHost(CDialog& dialog);
  ~HeadlessHost();
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  bool Created() const { return m_window != nullptr; }

  // The operator. A click reaches the dialog only when the control exists and is enabled and
  // the window is still there.
  bool Click(int id);
  // Typing: replaces a box's text, cut to what the box takes from the operator.
  void SetText(int id, const std::string& text);
  std::string Text(int id) const;
  bool Enabled(int id) const;

  std::vector<std::string> MessageBoxes() const;
  void SetObserver(HeadlessObserver observer);

  // Delivers the messages waiting (posted ones, timers), in order; true when any was.
  bool PumpOnce();
  // Pumps until done() holds (true) or the limit passes (false).
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

 private:
  // Tells the observer of each control whose text changed since it was last looked at.
  void NoticeTextChanges();
  int OnMessageBox(const std::string& text, const std::string& caption, UINT type);

  CDialog& m_dialog;
  HWND m_window = nullptr;
  HeadlessObserver m_observer;
  std::vector<MessageBoxRecord> m_messageBoxes;
  std::map<int, std::string> m_texts;  // each control's text as last seen
};

}  // namespace framework
