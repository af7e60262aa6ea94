// Kernel objects behind the stand-in's handles, and the table that maps handles to them.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "platform/win32/types.h"

namespace platform {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;  // empty: no limit

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // True when the object is signalled before the deadline. Objects that cannot be waited on
  // return false at once; `waitable` tells them apart.
  virtual bool WaitSignalled(const Deadline& /*deadline*/) { return false; }
  virtual bool Waitable() const { return false; }
  // Called when the last handle to the object is closed.
  virtual void OnClose() {}
};

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookUpHandle(HANDLE handle);
// Removes the handle; the object lives on while someone still uses it.
std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle);

template <typename T>
std::shared_ptr<T> LookUp(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookUpHandle(handle));
}

}  // namespace platform
