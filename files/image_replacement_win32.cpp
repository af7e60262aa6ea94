#include "files/image_replacement.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "files/file_error.h"
#include "files/pending_removal.h"
#include "files/same_file.h"

namespace {

// The folder part of a path, for making the temporary file beside the target.
std::string FolderOf(const std::string& path) {
  const auto separator = path.find_last_of("\\/");
  const bool drive = path.size() >= 2 && path[1] == ':';
  if (separator == std::string::npos) return drive ? path.substr(0, 2) : ".";
  if (separator == 0 || (drive && separator == 2)) return path.substr(0, separator + 1);
  return path.substr(0, separator);
}

// A text stream over a fresh file in the user's temporary folder, gone when closed: it holds the
// new contents apart when none can be made beside the target.
FILE* MakeSpool(bool binary) {
  char folder[MAX_PATH];
  char name[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH || GetTempFileNameA(folder, "dvn", 0, name) == 0) {
    return nullptr;
  }
  const HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DeleteFileA(name);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle),
                                   _O_RDWR | (binary ? _O_BINARY : _O_TEXT));
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE* stream = _fdopen(fd, binary ? "w+b" : "w+");
  if (stream == nullptr) _close(fd);
  return stream;
}

// Replaces the contents of the target with the spool's bytes, line ends as they were written.
bool Overwrite(HANDLE target, FILE* spool) {
  if (std::fflush(spool) != 0 || _setmode(_fileno(spool), _O_BINARY) < 0) return false;
  std::rewind(spool);
  if (SetFilePointer(target, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !SetEndOfFile(target)) {
    return false;
  }
  char buffer[8192];
  for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, spool)) > 0;) {
    DWORD written = 0;
    if (!WriteFile(target, buffer, static_cast<DWORD>(count), &written, nullptr) ||
        written != count) {
      return false;
    }
  }
  return !std::ferror(spool) && FlushFileBuffers(target);
}

}  // namespace

bool ImageFileReplacement::Open(const std::string& target, bool binary) {
  Abandon();
  // No sharing at all, as a stream opened for writing; OPEN_ALWAYS keeps the contents.
  const HANDLE lock = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (lock == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    error_ = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ENOENT
             : code == ERROR_SHARING_VIOLATION                            ? FILE_ERROR_HELD
                                                                          : EACCES;
    return false;
  }
  error_ = 0;
  createdTarget_ = GetLastError() != ERROR_ALREADY_EXISTS;
  target_ = target;
  lock_ = lock;

  // Only a file on disk: a pipe or a device could block or never end.
  if (GetFileType(lock) == FILE_TYPE_DISK) {
    char name[MAX_PATH];
    if (GetTempFileNameA(FolderOf(target).c_str(), "dvn", 0, name) != 0) {
      stream_ = _fsopen(name, binary ? "wb" : "w", _SH_DENYRW);
      if (stream_ != nullptr) {
        temporary_ = name;
      } else {
        DeleteFileA(name);
      }
    }
    // No temporary beside it: the new contents wait apart until Commit, so a read that never
    // completes leaves the target as it was.
    if (stream_ == nullptr) stream_ = MakeSpool(binary);
  }
  if (stream_ == nullptr) {
    error_ = FILE_ERROR_NOT_REGULAR;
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

bool ImageFileReplacement::OpenNew(const std::string& target, bool ownerOnly) {
  (void)ownerOnly;  // a new file takes its folder's permissions
  Abandon();
  if (GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
    error_ = EEXIST;
    return false;
  }
  // The new file is made and held at once, so nothing else can take the name meanwhile.
  if (!Open(target, false)) return false;
  if (!createdTarget_) {
    Abandon();
    error_ = EEXIST;
    return false;
  }
  return true;
}

bool ImageFileReplacement::Commit() {
  if (!IsOpen()) return false;
  bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
  if (written && !temporary_.empty()) written = _commit(_fileno(stream_)) == 0;
  if (written && temporary_.empty()) written = Overwrite(lock_, stream_);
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
  error_ = written ? 0 : EIO;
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
  noReplace_ = false;
}
