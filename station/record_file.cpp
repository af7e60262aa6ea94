#include "station/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

#include "files/station_file.h"
#include "station/file_lock.h"
#include "station/record_format.h"
#include "station/write_all.h"

namespace station {
namespace {

#ifdef _WIN32
// The C runtime's calls; the bytes go out as they are, without a CR added.
constexpr int kAppendFlags = O_WRONLY | O_APPEND | O_CREAT | O_BINARY;
int SyncToDisk(int fd) { return ::_commit(fd); }
#else
constexpr int kAppendFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
int SyncToDisk(int fd) { return ::fsync(fd); }
#endif

#ifdef _WIN32
constexpr int kReadFlags = O_RDONLY | O_BINARY;
#else
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW;
#endif

// A CSV file that is not empty starts with its header: one of other columns (an older version's)
// would have rows under the wrong names.
bool HeaderMatches(const std::string& path) {
  const int fd = ::open(path.c_str(), kReadFlags);
  if (fd < 0) return true;  // the append handle is open; a read that fails says nothing
  const std::string header = CsvHeader() + "\n";
  std::string start(header.size(), '\0');
  std::size_t got = 0;
  while (got < start.size()) {
    const auto n = ::read(fd, start.data() + got, static_cast<unsigned>(start.size() - got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return got == 0 || (got == header.size() && start == header);
}

}  // namespace

std::optional<RecordFileFormat> RecordFileFormatOf(const std::string& path) {
  if (path.ends_with(".csv")) return RecordFileFormat::Csv;
  if (path.ends_with(".jsonl")) return RecordFileFormat::JsonLines;
  return std::nullopt;
}

RecordFile::~RecordFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool RecordFile::Open(const std::string& path, std::string& error) {
  const auto format = RecordFileFormatOf(path);
  if (!format) {
    error = "is neither .csv nor .jsonl";
    return false;
  }
  format_ = *format;
#ifdef _WIN32
  fd_ = ::open(path.c_str(), kAppendFlags, 0600);
  struct stat info{};
  if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
    ::close(fd_);
    fd_ = -1;
    error = "is not a regular file";
    return false;
  }
  if (fd_ < 0) error = std::strerror(errno);
#else
  // Never through a link, never a FIFO, never a file another user could have planted.
  StationFileOpen opened = OpenStationFile(path, kAppendFlags & ~O_CREAT, true, 0600);
  fd_ = opened.fd;
  untrusted_ = opened.untrusted;
  if (fd_ < 0) error = opened.error;
#endif
  if (fd_ >= 0 && format_ == RecordFileFormat::Csv && !HeaderMatches(path)) {
    ::close(fd_);
    fd_ = -1;
    error = "has other columns than this version writes (an older version's file): name a new "
            "records file";
  }
  return fd_ >= 0;
}

bool RecordFile::Append(const PartRecord& record, std::string& error) {
  std::string text;
  {
    // Several ports (threads or processes, each with its own handle) append to one file.
    const FileLock lock(fd_);
    struct stat info{};
    if (format_ == RecordFileFormat::Csv && ::fstat(fd_, &info) == 0 && info.st_size == 0) {
      text = CsvHeader() + "\n";
    }
    text += (format_ == RecordFileFormat::Csv ? CsvLine(record) : JsonLine(record)) + "\n";
    // One write, so lines of several processes appending at once never mix.
    if (!WriteAll(fd_, text)) {
      error = std::strerror(errno);
      return false;
    }
  }
  if (SyncToDisk(fd_) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace station
