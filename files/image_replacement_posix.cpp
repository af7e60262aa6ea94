#include "files/image_replacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "files/file_error.h"
#include "files/pending_removal.h"
#include "files/same_file.h"

namespace {

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The permission bits a file created now gets.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A hidden temporary file beside the target with the given permission bits, or nullptr (errno
// tells why). It is removed should the process be ended before it is put in place.
FILE* MakeTemporary(const std::string& path, mode_t mode, std::string& name) {
  std::string pattern = FolderOf(path) + "/." + NameOf(path) + ".XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  AddPendingRemoval(pattern);
  FILE* stream = ::fchmod(fd, mode & 07777) == 0 ? ::fdopen(fd, "w") : nullptr;
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    ::unlink(pattern.c_str());
    DropPendingRemoval(pattern);
    errno = error;
    return nullptr;
  }
  name = pattern;
  return stream;
}

// Makes the rename itself durable; a failure here loses nothing that was there before.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Replaces the contents of the open file with `size` bytes from `data`.
bool Overwrite(int fd, const char* data, std::size_t size) {
  if (::ftruncate(fd, 0) != 0) return false;
  for (std::size_t done = 0; done < size;) {
    const ssize_t written = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return ::fsync(fd) == 0;
}

}  // namespace

bool ImageFileReplacement::Open(const std::string& target, bool binary) {
  (void)binary;  // no text mode here: lines end in LF either way
  Abandon();
  error_ = 0;
  // A link stays a link, also one whose file does not exist yet.
  const std::string path = FollowLinks(target);
  // Never waits: a FIFO without a reader is refused at once instead of blocking.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno != ENOENT) {
    error_ = errno;
    return false;
  }
  mode_t mode = NewFileMode();
  if (fd >= 0) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      error_ = FILE_ERROR_NOT_REGULAR;
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      error_ = FILE_ERROR_HELD;
    }
    if (error_ != 0) {
      ::close(fd);
      return false;
    }
    mode = status.st_mode;
    lock_ = fd;
  }
  target_ = path;

  // A target that does not exist yet is made only when the pass has completed, by the rename.
  stream_ = MakeTemporary(path, mode, temporary_);
  const int temporaryError = errno;
  // No temporary beside it: the new contents wait in memory until Commit, so a read that never
  // completes leaves the target as it was. A new file needs its folder writable, though, and a
  // name too long for the temporary's is the only other reason to get here.
  if (stream_ == nullptr && (fd >= 0 || temporaryError == ENAMETOOLONG)) {
    stream_ = ::open_memstream(&spool_, &spoolSize_);
  }
  if (stream_ == nullptr) {
    error_ = temporaryError;
    Release();
    return false;
  }
  return true;
}

bool ImageFileReplacement::OpenNew(const std::string& target, bool ownerOnly) {
  Abandon();
  error_ = 0;
  struct stat status {};
  // A link, also a dangling one, is a name taken.
  if (::lstat(target.c_str(), &status) == 0) {
    error_ = EEXIST;
    return false;
  }
  if (errno != ENOENT) {
    error_ = errno;
    return false;
  }
  target_ = target;
  noReplace_ = true;
  stream_ = MakeTemporary(target, ownerOnly ? 0600 : NewFileMode(), temporary_);
  if (stream_ == nullptr) {
    error_ = errno;
    Release();
    return false;
  }
  return true;
}

// Puts the temporary file in place of a target that must not exist; EEXIST when it does.
static bool PlaceNew(const std::string& temporary, const std::string& target) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  // A file system without that rename: a new link fails the same way on an existing name.
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(temporary.c_str(), target.c_str()) != 0) return false;
  ::unlink(temporary.c_str());
  return true;
}

bool ImageFileReplacement::Commit() {
  if (!IsOpen()) return false;
  const bool replacing = !temporary_.empty();
  bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
  if (written && replacing) written = ::fsync(::fileno(stream_)) == 0;
  written = std::fclose(stream_) == 0 && written;
  error_ = written ? 0 : errno;
  stream_ = nullptr;
  {
    // A process ended meanwhile waits until the target is whole again.
    const std::unique_lock<std::mutex> hold = HoldPendingRemovals();
    if (replacing) {
      if (written) {
        written = noReplace_ ? PlaceNew(temporary_, target_)
                             : ::rename(temporary_.c_str(), target_.c_str()) == 0;
      }
      if (!written && error_ == 0) error_ = errno;
      if (!written) ::unlink(temporary_.c_str());
    } else if (written) {
      bool created = false;
      if (lock_ < 0) {
        lock_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NewFileMode());
        created = lock_ >= 0;
      }
      written = lock_ >= 0 && Overwrite(lock_, spool_, spoolSize_);
      if (!written) error_ = errno;
      if (!written && created) ::unlink(target_.c_str());
    }
  }
  if (replacing) {
    DropPendingRemoval(temporary_);
    if (written) SyncFolder(FolderOf(target_));
  }
  Release();
  return written;
}

void ImageFileReplacement::Abandon() {
  if (!IsOpen()) return;
  std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    DropPendingRemoval(temporary_);
  }
  Release();
}

void ImageFileReplacement::Release() {
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
  stream_ = nullptr;
  std::free(spool_);
  spool_ = nullptr;
  spoolSize_ = 0;
  target_.clear();
  temporary_.clear();
  createdTarget_ = false;
  noReplace_ = false;
}
