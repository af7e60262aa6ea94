/*
 * Keeps the paths to remove in one vector guarded by one mutex, both function-local statics. Every
 * call takes that mutex, so once RemovePendingFilesForExit keeps it, any later call waits on it.
 */
#include "files/pending_removal.h"

#include <cstdio>
#include <vector>

namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::vector<std::string>& Pending() {
  static std::vector<std::string> pending;
  return pending;
}

}  // namespace

void AddPendingRemoval(const std::string& path) {
  const std::lock_guard<std::mutex> hold(Lock());
  Pending().push_back(path);
}

void DropPendingRemoval(const std::string& path) {
  const std::lock_guard<std::mutex> hold(Lock());
  std::vector<std::string>& pending = Pending();
  // Only the first equal entry goes, so a path added twice must be dropped twice; an unknown path
  // changes nothing.
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    if (*it == path) {
      pending.erase(it);
      return;
    }
  }
}

std::unique_lock<std::mutex> HoldPendingRemovals() { return std::unique_lock<std::mutex>(Lock()); }

void RemovePendingFilesForExit() {
  Lock().lock();  // never released: the process ends with it held
  for (const std::string& path : Pending()) std::remove(path.c_str());
  Pending().clear();
}
