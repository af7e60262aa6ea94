/*
 * Reads a file whole on POSIX: opens without waiting, refuses by fstat anything but a regular file
 * or one whose stated size passes the limit, then reads in 64 KiB chunks while still counting
 * against the limit. Every failure closes the descriptor and leaves text empty.
 */
#include "files/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string TooLarge(std::size_t limit) {
  // Whole mebibytes, rounded down: a limit of 1.5 MiB reads as "1 MiB", one under 1 MiB as "0
  // MiB".
  return "is larger than " + std::to_string(limit / kMebibyte) + " MiB";
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::size_t limit, std::string& text,
                   std::string& error) {
  text.clear();
  // Non-blocking: a FIFO opens at once and is then refused.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat info{};
  if (::fstat(fd, &info) != 0) {
    error = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    error = "is a folder, not a file";
  } else if (!S_ISREG(info.st_mode)) {
    error = "is not a regular file";
  } else if (static_cast<std::size_t>(info.st_size) > limit) {
    error = TooLarge(limit);
  } else {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      // A read broken by a signal is simply retried.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = std::strerror(errno);
        break;
      }
      if (n == 0) {
        ::close(fd);
        return true;
      }
      // A file that grows while it is read ends at the limit too.
      if (text.size() + static_cast<std::size_t>(n) > limit) {
        error = TooLarge(limit);
        break;
      }
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  text.clear();
  return false;
}
