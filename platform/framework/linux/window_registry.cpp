/*
 * Keeps one process-wide table, behind one mutex, that maps made-up window handles to the dialog
 * object and backend they belong to. A dialog is registered first; its controls are then
 * registered under its handle and can be found again by control id. Unregistering a dialog drops
 * it and all its controls. Lookups copy the entry out under the lock, and posting hands the
 * message to the dialog's backend without releasing the lock.
 */
#include "platform/framework/linux/window_registry.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace framework {
namespace {

struct Registry {
  std::mutex mutex;
  // Handles start above 0x10000 and grow by 0x10 per window, so the first handle given out is
  // 0x10010 and no handle is given out twice.
  std::uintptr_t lastHandle = 0x10000;
  std::map<std::uintptr_t, WindowEntry> windows;
  // Keyed by (owning dialog handle, control id), so the same id in two dialogs names two different
  // controls.
  std::map<std::pair<std::uintptr_t, int>, std::uintptr_t> controls;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

std::uintptr_t Key(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

HWND NewHandle(Registry& registry) {
  registry.lastHandle += 0x10;
  return reinterpret_cast<HWND>(registry.lastHandle);
}

}  // namespace

HWND RegisterDialogWindow(CWnd& dialog, DialogBackend& backend) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  HWND window = NewHandle(registry);
  // A dialog's own entry names itself as its dialogWindow, which lets UnregisterDialogWindow match
  // it with the same test as its controls.
  registry.windows[Key(window)] = WindowEntry{&dialog, &backend, window, false, 0};
  return window;
}

HWND RegisterControlWindow(HWND dialogWindow, int controlId) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto owner = registry.windows.find(Key(dialogWindow));
  // Controls cannot own controls; an unknown or control handle yields no handle at all.
  if (owner == registry.windows.end() || owner->second.isControl) return nullptr;
  const WindowEntry dialogEntry = owner->second;
  HWND window = NewHandle(registry);
  registry.windows[Key(window)] =
      WindowEntry{dialogEntry.dialog, dialogEntry.backend, dialogWindow, true, controlId};
  // emplace leaves an existing key alone, so a second control registered with the same id keeps
  // its own window entry but is never returned by LookUpControl.
  registry.controls.emplace(std::make_pair(Key(dialogWindow), controlId), Key(window));
  return window;
}

void UnregisterDialogWindow(HWND dialogWindow) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  for (auto it = registry.windows.begin(); it != registry.windows.end();) {
    // True both for the dialog's own entry and for every control registered under it.
    if (it->second.dialogWindow == dialogWindow) {
      it = registry.windows.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = registry.controls.begin(); it != registry.controls.end();) {
    if (it->first.first == Key(dialogWindow)) {
      it = registry.controls.erase(it);
    } else {
      ++it;
    }
  }
}

std::optional<WindowEntry> LookUpWindow(HWND window) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto found = registry.windows.find(Key(window));
  if (found == registry.windows.end()) return std::nullopt;
  return found->second;
}

HWND LookUpControl(HWND dialogWindow, int controlId) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto found = registry.controls.find(std::make_pair(Key(dialogWindow), controlId));
  return found != registry.controls.end() ? reinterpret_cast<HWND>(found->second) : nullptr;
}

bool PostToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto found = registry.windows.find(Key(window));
  if (found == registry.windows.end() || found->second.isControl) return false;
  // The call is made with the mutex still held, so Post must not call back into this registry or
  // it would deadlock.
  found->second.backend->Post(window, message, wParam, lParam);
  return true;
}

}  // namespace framework
