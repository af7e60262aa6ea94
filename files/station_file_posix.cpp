/*
 * Judges and opens a station's files on POSIX from stat results: a file is trusted when it is
 * owned by this effective user or by root and is not writable by group or others, and a folder is
 * trusted unless others may write it without the sticky bit. UntrustedStationFile checks the
 * folder and then the path's lstat. OpenStationFile checks the folder, opens with O_NOFOLLOW and
 * O_NONBLOCK, then judges the opened descriptor with fstat, so the file judged is the one held.
 */
#include "files/station_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The part before the last slash: "a/b" gives "a", "/b" gives "/", and a bare name gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// "owner bob (uid 1001), mode 0644"
std::string OwnerAndMode(const struct stat& info) {
  passwd entry{};
  passwd* user = nullptr;
  char buffer[1024];
  // The numeric id always stays in the text; the user name is put before it only when the password
  // database has an entry.
  std::string owner = "uid " + std::to_string(info.st_uid);
  if (getpwuid_r(info.st_uid, &entry, buffer, sizeof buffer, &user) == 0 && user != nullptr &&
      user->pw_name != nullptr) {
    owner = std::string(user->pw_name) + " (" + owner + ")";
  }
  char mode[8];
  // Permission bits with setuid, setgid and sticky, as four octal digits: a regular file's st_mode
  // 0100644 gives "0644".
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return "owner " + owner + ", mode " + mode;
}

// Why the file `info` describes may not be trusted; empty when it may.
std::string UntrustedInfo(const struct stat& info) {
  if (info.st_uid != ::geteuid() && info.st_uid != 0) {
    return "it belongs to another user (" + OwnerAndMode(info) + ")";
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return "others than its owner may write it (" + OwnerAndMode(info) + ")";
  }
  return {};
}

}  // namespace

std::string UntrustedStationFolder(const std::string& folder) {
  struct stat info{};
  if (::stat(folder.c_str(), &info) != 0) return {};  // opening in it tells why
  if ((info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0) {
    return "its folder '" + folder + "' is writable by others without the sticky bit (" +
           OwnerAndMode(info) + ")";
  }
  return {};
}

std::string UntrustedStationFile(const std::string& path) {
  if (std::string folder = UntrustedStationFolder(FolderOf(path)); !folder.empty()) return folder;
  struct stat info{};
  // A missing file is not refused here; only its folder has counted.
  if (::lstat(path.c_str(), &info) != 0) return {};
  if (S_ISLNK(info.st_mode)) return "it is a symbolic link, which a station never follows";
  return UntrustedInfo(info);
}

StationFileOpen OpenStationFile(const std::string& path, int flags, bool create, unsigned mode) {
  StationFileOpen opened;
  if (std::string folder = UntrustedStationFolder(FolderOf(path)); !folder.empty()) {
    opened.untrusted = true;
    opened.error = folder;
    return opened;
  }
  const int base = flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(path.c_str(), base);
  // A new file is made only where no name is, so nothing planted meanwhile is taken.
  for (int tries = 0; fd < 0 && errno == ENOENT && create && tries < 3; ++tries) {
    fd = ::open(path.c_str(), base | O_CREAT | O_EXCL, static_cast<mode_t>(mode));
    // Another process made the name between the two opens, so what is there is opened, still
    // without following a link; if it vanishes again the loop tries once more, and after three
    // rounds the last error stands.
    if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), base);
  }
  if (fd < 0) {
    struct stat info{};
    // O_NOFOLLOW on a final link fails with ELOOP; lstat tells that case apart from other ELOOP
    // causes.
    if (errno == ELOOP && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
      opened.untrusted = true;
      opened.error = "it is a symbolic link, which a station never follows";
    } else if (errno == ENXIO) {
      opened.error = "is not a regular file";  // a FIFO without a reader
    } else if (errno == EISDIR) {
      opened.error = "is a folder, not a file";
    } else {
      opened.error = std::strerror(errno);
    }
    return opened;
  }
  struct stat info{};
  if (::fstat(fd, &info) != 0) {
    opened.error = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    opened.error = "is a folder, not a file";
  } else if (!S_ISREG(info.st_mode)) {
    opened.error = "is not a regular file";
  } else if (std::string why = UntrustedInfo(info); !why.empty()) {
    opened.untrusted = true;
    opened.error = why;
  } else {
    // Regular files never wait anyway; writes and reads go on as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    opened.fd = fd;
    return opened;
  }
  ::close(fd);
  return opened;
}
