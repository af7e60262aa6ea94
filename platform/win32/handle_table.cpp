/*
 * Gives out handle values for kernel objects and keeps them in one table behind a single mutex, so
 * the three table calls may run on any thread. Lookups hand back shared ownership, so an object
 * outlives the removal of its handle while a caller still holds it. CloseHandle removes the entry
 * first and only then calls OnClose.
 */
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/win32/kernel.h"
#include "platform/win32/kernel_object.h"

namespace platform {
namespace {

std::mutex tableMutex;
std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> table;
// Handle values are multiples of 4, as on Windows, and never reused, so a stale handle
// cannot reach a newer object.
std::uintptr_t nextValue = 0x100;

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  std::lock_guard lock(tableMutex);
  const std::uintptr_t value = nextValue;
  nextValue += 4;
  table.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookUpHandle(HANDLE handle) {
  std::lock_guard lock(tableMutex);
  const auto found = table.find(reinterpret_cast<std::uintptr_t>(handle));
  return found == table.end() ? nullptr : found->second;
}

std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle) {
  std::lock_guard lock(tableMutex);
  const auto found = table.find(reinterpret_cast<std::uintptr_t>(handle));
  if (found == table.end()) {
    return nullptr;
  }
  // Moved out before the erase, so the caller receives the table's reference and the entry is gone
  // before the lock is released.
  auto object = std::move(found->second);
  table.erase(found);
  return object;
}

}  // namespace platform

namespace {
// Kept per thread, so a failure on one thread never overwrites another thread's error code.
thread_local DWORD lastError = 0;
}

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

BOOL CloseHandle(HANDLE object) {
  auto removed = platform::RemoveHandle(object);
  if (!removed) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  removed->OnClose();
  return TRUE;
}
