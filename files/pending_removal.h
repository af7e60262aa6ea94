// Files a run has made that must not outlive it: the temporary files beside the targets that
// are being replaced. When the process is ended at once (a second stop signal) they are removed
// before it goes, so nothing half-made is left behind.
#pragma once

#include <mutex>
#include <string>

void AddPendingRemoval(const std::string& path);
void DropPendingRemoval(const std::string& path);

// Held while a file is being put in place, so that an ending process waits for it instead of
// leaving it half-written.
std::unique_lock<std::mutex> HoldPendingRemovals();

// Removes every pending file and keeps the lock for good: for the last moments of a process
// that is about to end, so nothing is put in place after it.
void RemovePendingFilesForExit();
