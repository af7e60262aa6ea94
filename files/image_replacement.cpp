#include "files/image_replacement.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <windows.h>

#include <cstdint>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#endif

ImageFileReplacement::~ImageFileReplacement() { Abandon(); }

#ifdef _WIN32

namespace {

// The folder part of a path, for making the temporary file beside the target.
std::string FolderOf(const std::string& path) {
  const auto separator = path.find_last_of("\\/");
  const bool drive = path.size() >= 2 && path[1] == ':';
  if (separator == std::string::npos) return drive ? path.substr(0, 2) : ".";
  if (separator == 0 || (drive && separator == 2)) return path.substr(0, separator + 1);
  return path.substr(0, separator);
}

// A text stream of its own over the target's handle; the handle keeps the target held.
FILE* StreamOver(HANDLE handle) {
  HANDLE own = nullptr;
  const HANDLE process = GetCurrentProcess();
  if (!DuplicateHandle(process, handle, process, &own, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(own), _O_WRONLY | _O_TEXT);
  if (fd < 0) {
    CloseHandle(own);
    return nullptr;
  }
  FILE* stream = _fdopen(fd, "w");
  if (stream == nullptr) _close(fd);
  return stream;
}

}  // namespace

bool ImageFileReplacement::Open(const std::string& target) {
  Abandon();
  // No sharing at all, as a stream opened for writing; OPEN_ALWAYS keeps the contents.
  const HANDLE lock = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (lock == INVALID_HANDLE_VALUE) return false;
  createdTarget_ = GetLastError() != ERROR_ALREADY_EXISTS;
  target_ = target;
  lock_ = lock;

  const bool diskFile = GetFileType(lock) == FILE_TYPE_DISK;
  char name[MAX_PATH];
  if (diskFile && GetTempFileNameA(FolderOf(target).c_str(), "dvn", 0, name) != 0) {
    stream_ = _fsopen(name, "w", _SH_DENYRW);
    if (stream_ != nullptr) {
      temporary_ = name;
    } else {
      DeleteFileA(name);
    }
  }
  if (stream_ == nullptr) {
    if (diskFile) {
      SetFilePointer(lock, 0, nullptr, FILE_BEGIN);
      SetEndOfFile(lock);
    }
    stream_ = StreamOver(lock);
  }
  if (stream_ == nullptr) {
    if (createdTarget_) {
      CloseHandle(lock_);
      lock_ = nullptr;
      DeleteFileA(target_.c_str());
    }
    Release();
    return false;
  }
  return true;
}

bool ImageFileReplacement::Commit() {
  if (!IsOpen()) return false;
  bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
  if (written && !temporary_.empty()) written = _commit(_fileno(stream_)) == 0;
  written = std::fclose(stream_) == 0 && written;
  stream_ = nullptr;
  if (!temporary_.empty()) {
    // A file held open cannot be renamed over, so the target is let go just before.
    CloseHandle(lock_);
    lock_ = nullptr;
    if (written) {
      written = MoveFileExA(temporary_.c_str(), target_.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }
    if (!written) DeleteFileA(temporary_.c_str());
  }
  if (!written && createdTarget_) {
    if (lock_ != nullptr) CloseHandle(lock_);
    lock_ = nullptr;
    DeleteFileA(target_.c_str());
  }
  Release();
  return written;
}

void ImageFileReplacement::Abandon() {
  if (!IsOpen()) return;
  std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) DeleteFileA(temporary_.c_str());
  if (createdTarget_) {
    CloseHandle(lock_);
    lock_ = nullptr;
    DeleteFileA(target_.c_str());
  }
  Release();
}

void ImageFileReplacement::Release() {
  if (lock_ != nullptr) CloseHandle(lock_);
  lock_ = nullptr;
  stream_ = nullptr;
  target_.clear();
  temporary_.clear();
  createdTarget_ = false;
}

#else

namespace {

// The file a link points at, so that the link itself stays a link.
std::string FollowLinks(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string followed(real);
  std::free(real);
  return followed;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens the target for writing without truncating it; tells whether it had to be created.
int OpenTarget(const std::string& path, bool& created) {
  created = false;
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    created = true;
    return fd;
  }
  return errno == EEXIST ? ::open(path.c_str(), O_WRONLY | O_CLOEXEC) : -1;
}

// A hidden temporary file beside the target with the target's permission bits, or nullptr.
FILE* MakeTemporary(const std::string& path, mode_t mode, std::string& name) {
  std::string pattern = FolderOf(path) + "/." + NameOf(path) + ".XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  FILE* stream = ::fchmod(fd, mode & 07777) == 0 ? ::fdopen(fd, "w") : nullptr;
  if (stream == nullptr) {
    ::close(fd);
    ::unlink(pattern.c_str());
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

}  // namespace

bool ImageFileReplacement::Open(const std::string& target) {
  Abandon();
  const std::string path = FollowLinks(target);
  bool created = false;
  const int fd = OpenTarget(path, created);
  if (fd < 0) return false;
  struct stat status {};
  // A lock refused right after creating the file means another copy opened it meanwhile and is
  // writing it now, so the file is left to that copy.
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode) ||
      ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  target_ = path;
  createdTarget_ = created;
  lock_ = fd;

  const bool regular = S_ISREG(status.st_mode);
  if (regular) stream_ = MakeTemporary(path, status.st_mode, temporary_);
  if (stream_ == nullptr && (!regular || ::ftruncate(fd, 0) == 0)) {
    // No temporary beside it: write the target itself, as a plain open for writing would. The
    // stream gets a descriptor of its own; the lock stays with the open file they share.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    stream_ = own >= 0 ? ::fdopen(own, "w") : nullptr;
    if (stream_ == nullptr && own >= 0) ::close(own);
  }
  if (stream_ == nullptr) {
    if (createdTarget_) ::unlink(target_.c_str());
    Release();
    return false;
  }
  return true;
}

bool ImageFileReplacement::Commit() {
  if (!IsOpen()) return false;
  const bool replacing = !temporary_.empty();
  bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
  if (written && replacing) written = ::fsync(::fileno(stream_)) == 0;
  written = std::fclose(stream_) == 0 && written;
  stream_ = nullptr;
  if (replacing) {
    if (written) written = ::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (written) {
      SyncFolder(FolderOf(target_));
    } else {
      ::unlink(temporary_.c_str());
    }
  }
  if (!written && createdTarget_) ::unlink(target_.c_str());
  Release();
  return written;
}

void ImageFileReplacement::Abandon() {
  if (!IsOpen()) return;
  std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  if (createdTarget_) ::unlink(target_.c_str());
  Release();
}

void ImageFileReplacement::Release() {
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
  stream_ = nullptr;
  target_.clear();
  temporary_.clear();
  createdTarget_ = false;
}

#endif
