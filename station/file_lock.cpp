#include "station/file_lock.h"

#include <sys/file.h>

#include <cerrno>

namespace station {

FileLock::FileLock(int fd) : fd_(fd) {
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      fd_ = -1;  // a file system without locks: the header may then come twice, no line is lost
      break;
    }
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

}  // namespace station
