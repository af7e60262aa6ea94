/*
 * Holds one process-wide message-box route behind a mutex; ShowMessageBox copies it under the lock
 * and calls it outside, so a route may itself reset the route.
 */
#include "platform/framework/win32/message_box_route.h"

#include <mutex>
#include <utility>

namespace framework {
namespace {

struct RouteSlot {
  std::mutex mutex;
  MessageBoxRoute route;
};

RouteSlot& Slot() {
  static RouteSlot slot;
  return slot;
}

}  // namespace

void SetMessageBoxRoute(MessageBoxRoute route) {
  std::lock_guard lock(Slot().mutex);
  Slot().route = std::move(route);
}

int ShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  MessageBoxRoute route;
  {
    std::lock_guard lock(Slot().mutex);
    route = Slot().route;
  }
  // Null texts reach the route as empty strings.
  if (route) return route(owner, text != nullptr ? text : "", caption != nullptr ? caption : "", type);
  return ::MessageBoxA(owner, text, caption, type);
}

}  // namespace framework
