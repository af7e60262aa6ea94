// Creating, running and destroying a dialog's window through a backend.
#include <mutex>

#include "platform/framework/dialog.h"
#include "platform/framework/headless_host.h"
#include "platform/framework/linux/dialog_backend.h"
#include "platform/framework/linux/window_registry.h"

namespace framework {
namespace {

// Holds the factory installed by SetDialogBackendFactory; the mutex lets it be set and read from
// different threads.
struct FactorySlot {
  std::mutex mutex;
  DialogBackendFactory factory;
};

FactorySlot& Slot() {
  static FactorySlot slot;
  return slot;
}

// Copies the factory under the lock and calls it only after the lock is released, so building a
// backend never runs with the slot locked.
std::unique_ptr<DialogBackend> MakeBackend(CDialog& dialog, const DialogTemplate& tmpl) {
  DialogBackendFactory factory;
  {
    std::lock_guard lock(Slot().mutex);
    factory = Slot().factory;
  }
  if (factory) return factory(dialog, tmpl);
  return std::make_unique<HeadlessHost>(dialog, tmpl);
}

}  // namespace

void SetDialogBackendFactory(DialogBackendFactory factory) {
  std::lock_guard lock(Slot().mutex);
  Slot().factory = std::move(factory);
}

// Handles are registered and attached before OnInitDialog so the dialog's init code can already
// reach its controls by id. Focus goes to the first tab stop in template order that the backend
// reports enabled; an id the backend does not know counts as disabled.
bool CreateDialogWindow(CDialog& dialog, const DialogTemplate& tmpl, DialogBackend& backend) {
  if (dialog.m_hWnd != nullptr) return false;
  HWND window = RegisterDialogWindow(dialog, backend);
  for (const DialogControl& control : tmpl.controls) {
    RegisterControlWindow(window, control.id);
  }
  dialog.Attach(window);
  if (dialog.OnInitDialog()) {
    for (const DialogControl& control : tmpl.controls) {
      if (control.TabStop() && backend.ControlEnabled(control.id).value_or(false)) {
        backend.FocusControl(control.id);
        break;
      }
    }
  }
  return true;
}

// Detach gives null when there is no window, so a second call unregisters nothing.
void DestroyDialogWindow(CDialog& dialog) {
  HWND window = dialog.Detach();
  if (window != nullptr) UnregisterDialogWindow(window);
}

// The handle is looked up at delivery time, so a message posted before its window was destroyed is
// dropped; a message addressed to a control handle is dropped too rather than routed to the
// dialog.
void DeliverPostedMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::optional<WindowEntry> entry = LookUpWindow(window);
  if (!entry || entry->isControl) return;
  entry->dialog->WindowProc(message, wParam, lParam);
}

void SendClick(CDialog& dialog, int id) {
  HWND control = ::GetDlgItem(dialog.m_hWnd, id);
  dialog.WindowProc(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                    reinterpret_cast<LPARAM>(control));
}

}  // namespace framework

// Returns -1 when no template is registered or the dialog already has a window. A backend's
// constructor creates the window, so a null m_hWnd after construction means creation failed. The
// backend is destroyed on return, which takes the window away again.
INT_PTR CDialog::DoModal() {
  const framework::DialogTemplate* tmpl = framework::FindDialogTemplate(TemplateId());
  if (tmpl == nullptr || m_hWnd != nullptr) return -1;
  std::unique_ptr<framework::DialogBackend> backend = framework::MakeBackend(*this, *tmpl);
  if (!backend || m_hWnd == nullptr) return -1;
  return backend->RunModal();
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CWnd::DefWindowProc(message, wParam, lParam);
}
