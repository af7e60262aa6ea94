/*
 * Repeats write until all of the text is out, retrying on EINTR; a zero-byte write counts as
 * failure.
 */
#include "station/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace station {

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace station
