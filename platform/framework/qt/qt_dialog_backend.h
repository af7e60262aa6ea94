// A dialog shown as a Qt window built from its template. Lives on the Qt thread; messages
// posted from other threads are queued into it.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/framework/dialog.h"
#include "platform/framework/linux/dialog_backend.h"
#include "platform/framework/qt/dialog_units.h"

namespace framework {

// Closing through Escape or the window manager goes to the message map as IDCANCEL, so only
// EndDialog ends the dialog.
class TemplateDialog : public QDialog {
 public:
  explicit TemplateDialog(std::function<void()> onCancel);
  void reject() override;

 private:
  std::function<void()> m_onCancel;
};

class QtDialogBackend final : public DialogBackend {
 public:
  // Builds the window and runs OnInitDialog.
  QtDialogBackend(CDialog& dialog, const DialogTemplate& tmpl);
  ~QtDialogBackend() override;
  QtDialogBackend(const QtDialogBackend&) = delete;
  QtDialogBackend& operator=(const QtDialogBackend&) = delete;

  bool Created() const { return m_created; }
  QDialog* Window() const { return m_window.get(); }
  // The controls in template order, labels included; null for an id the dialog lacks.
  const std::vector<QWidget*>& Controls() const { return m_controlsInOrder; }
  QWidget* Control(int id) const;
  DialogBaseUnits BaseUnits() const { return m_units; }

  bool SetControlText(int id, const std::string& text) override;
  std::optional<std::string> ControlText(int id) const override;
  bool SetControlEnabled(int id, bool enabled) override;
  std::optional<bool> ControlEnabled(int id) const override;
  void RedrawControl(int id) override;
  void LimitControlText(int id, std::size_t maxLength) override;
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
  QWidget* MakeControl(const DialogControl& control);
  // Delivers the messages other threads have posted, on the window's thread.
  void DeliverPosted();

  CDialog& m_dialog;
  std::unique_ptr<TemplateDialog> m_window;
  DialogBaseUnits m_units{};
  std::vector<QWidget*> m_controlsInOrder;
  std::map<int, QWidget*> m_controlsById;
  std::map<UINT_PTR, QTimer*> m_timers;  // children of the window
  HICON m_bigIcon = nullptr;
  HICON m_smallIcon = nullptr;
  bool m_created = false;
  bool m_ended = false;
  INT_PTR m_result = 0;

  // Posted messages wait in a queue of our own and an eventfd wakes the Qt loop, so a posting
  // thread never creates Qt objects and the hand-over is plain mutex-guarded data.
  struct PostedMessage {
    HWND target;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::mutex m_postedMutex;
  std::deque<PostedMessage> m_posted;
  int m_wakeFd = -1;
  QSocketNotifier* m_wakeNotifier = nullptr;  // a child of the window
};

// The Qt file chooser's filter for a request: Windows' "*.*" means every file, so it
// becomes "*" here.
QString QtFileFilter(const std::vector<FileFilter>& filters);

}  // namespace framework
