#include "files/shared_stream.h"

#include <cstring>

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
  }
  return stream;
#else
  // Advisory locks stand in for share modes. The lock is taken before anything is truncated, so a
  // refused writer leaves the other holder's file as it was; LOCK_NB keeps the tool from hanging,
  // and so does O_NONBLOCK, which a FIFO would otherwise wait on for its other end.
  const int fd = writing ? ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666)
                         : ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;

  struct stat status {};
  bool usable = ::fstat(fd, &status) == 0 && !S_ISDIR(status.st_mode) &&
                ::flock(fd, (writing ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
  // Only a regular file is read: a FIFO or a device would block or never end.
  if (usable && !writing) usable = S_ISREG(status.st_mode);
  if (usable) usable = ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
  // Only regular files have contents to cut; devices and pipes are written as they are.
  if (usable && writing && S_ISREG(status.st_mode)) usable = ::ftruncate(fd, 0) == 0;

  FILE* stream = usable ? ::fdopen(fd, writing ? "w" : "r") : nullptr;
  if (stream == nullptr) ::close(fd);
  return stream;
#endif
}
