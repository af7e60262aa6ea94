#include <io.h>
#include <windows.h>

#include "station/file_lock.h"

namespace station {
namespace {

HANDLE FileHandle(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

// The whole file, however long it grows: the range from 0 over every byte a file can have.
FileLock::FileLock(int fd) : fd_(fd) {
  OVERLAPPED from{};
  if (!LockFileEx(FileHandle(fd_), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &from)) {
    fd_ = -1;  // a file system without locks: the header may then come twice, no line is lost
  }
}

FileLock::~FileLock() {
  OVERLAPPED from{};
  if (fd_ >= 0) UnlockFileEx(FileHandle(fd_), 0, MAXDWORD, MAXDWORD, &from);
}

}  // namespace station
