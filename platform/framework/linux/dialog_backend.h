// What shows a dialog on Linux: one backend object per shown dialog, holding its controls,
// timers and message queue. The window calls find the backend through the window handle.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/framework/dialog_template.h"
#include "platform/framework/window_api.h"

class CDialog;

namespace framework {

struct FileFilter {
  std::string description;
  std::string pattern;
};

// A file chooser request, taken apart from its OPENFILENAMEA record.
struct FileChoiceRequest {
  bool save = false;
  std::string title;
  std::string initialDirectory;
  std::string initialName;
  std::string defaultExtension;
  std::vector<FileFilter> filters;
  DWORD flags = 0;
};

class DialogBackend {
 public:
  virtual ~DialogBackend() = default;

  // Controls by id; false or nothing for an id the dialog does not have.
  virtual bool SetControlText(int id, const std::string& text) = 0;
  virtual std::optional<std::string> ControlText(int id) const = 0;
  virtual bool SetControlEnabled(int id, bool enabled) = 0;
  virtual std::optional<bool> ControlEnabled(int id) const = 0;
  virtual void RedrawControl(int id) = 0;
  // The most characters the operator can type into an edit box. As on Windows, text the
  // program sets is not cut.
  virtual void LimitControlText(int id, std::size_t maxLength) = 0;
  virtual void FocusControl(int id) = 0;

  // The dialog window itself.
  virtual void SetCaption(const std::string& caption) = 0;
  virtual std::string Caption() const = 0;
  // Returns the icon it replaces.
  virtual HICON SetIcon(HICON icon, bool big) = 0;
  virtual bool IsMinimized() const = 0;
  virtual RECT ClientRect() const = 0;

  // WM_TIMER to the dialog every period until stopped.
  virtual void StartTimer(UINT_PTR id, UINT milliseconds) = 0;
  virtual bool StopTimer(UINT_PTR id) = 0;
  // Called from any thread, with the window table locked: queue and return, never wait.
  virtual void Post(HWND target, UINT message, WPARAM wParam, LPARAM lParam) = 0;

  // Modal helpers owned by the dialog.
  virtual int ShowMessageBox(const std::string& text, const std::string& caption, UINT type) = 0;
  virtual std::optional<std::string> ChooseFile(const FileChoiceRequest& request) = 0;

  virtual void End(INT_PTR result) = 0;
  // Runs the dialog's loop until End; returns the result given to End.
  virtual INT_PTR RunModal() = 0;
};

// Builds the backend for a dialog about to be shown modally. A backend's constructor creates
// the window (CreateDialogWindow) and its destructor destroys it.
using DialogBackendFactory =
    std::function<std::unique_ptr<DialogBackend>(CDialog& dialog, const DialogTemplate& tmpl)>;
// An empty factory brings back the default, the headless backend.
void SetDialogBackendFactory(DialogBackendFactory factory);

// For backends. Gives the dialog and each control of the template a window handle, then runs
// OnInitDialog and, when it asks for it, focuses the first tab stop. False if the dialog
// already has a window.
bool CreateDialogWindow(CDialog& dialog, const DialogTemplate& tmpl, DialogBackend& backend);
// Takes the handles away again; messages still queued for them are dropped.
void DestroyDialogWindow(CDialog& dialog);

// The dialog thread's side of PostMessageA: hands the message to the window if it still exists.
void DeliverPostedMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A click on a control as the operator makes it: WM_COMMAND with BN_CLICKED.
void SendClick(CDialog& dialog, int id);

// Message boxes without an owner window. The default writes to standard error and answers IDOK.
using OwnerlessMessageBox = std::function<int(const std::string& text, const std::string& caption,
                                              UINT type)>;
void SetOwnerlessMessageBox(OwnerlessMessageBox handler);

// The file chooser's zero-separated filter list, taken apart; surrounding spaces trimmed.
std::vector<FileFilter> ParseFileFilter(const char* filter);

// Nominal dialog base units for backends without a font (an 8-point dialog font).
inline constexpr int kNominalBaseUnitX = 6;
inline constexpr int kNominalBaseUnitY = 13;

}  // namespace framework
