#include "files/shared_stream.h"

#include <cerrno>
#include <cstring>

#include "files/file_error.h"

#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

FILE* OpenSharedStream(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  const bool writing = std::strcmp(mode, "w") == 0;
  if (!writing && std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rb") != 0) return nullptr;

#ifdef _WIN32
  FILE* stream = _fsopen(path, mode, writing ? _SH_DENYRW : _SH_DENYWR);
  // Only a file on disk is read: a pipe or a device would block or never end.
  if (stream != nullptr && !writing &&
      GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)))) != FILE_TYPE_DISK) {
    std::fclose(stream);
    stream = nullptr;
    errno = FILE_ERROR_NOT_REGULAR;
  }
  return stream;
#else
  // Advisory locks stand in for share modes. The lock is taken before anything is truncated, so a
  // refused writer leaves the other holder's file as it was; LOCK_NB keeps the tool from hanging,
  // and so does O_NONBLOCK, which a FIFO would otherwise wait on for its other end.
  const int fd = writing ? ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666)
                         : ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;

  // errno tells the caller why a file was refused.
  int error = 0;
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    error = errno;
  } else if (S_ISDIR(status.st_mode)) {
    error = EISDIR;
  } else if (!writing && !S_ISREG(status.st_mode)) {
    // Only a regular file is read: a FIFO or a device would block or never end.
    error = FILE_ERROR_NOT_REGULAR;
  } else if (::flock(fd, (writing ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    error = FILE_ERROR_HELD;
  } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = errno;
  } else if (writing && S_ISREG(status.st_mode) && ::ftruncate(fd, 0) != 0) {
    // Only regular files have contents to cut; devices and pipes are written as they are.
    error = errno;
  }

  FILE* stream = error == 0 ? ::fdopen(fd, writing ? "w" : "r") : nullptr;
  if (stream == nullptr) {
    if (error == 0) error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
#endif
}
