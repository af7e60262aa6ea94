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
  fd_ = ::open(path.c_str(), kAppendFlags, 0600);
  struct stat info{};
  if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
    ::close(fd_);
    fd_ = -1;
    error = "is not a regular file";
    return false;
  }
  if (fd_ < 0) error = std::strerror(errno);
  return fd_ >= 0;
}

bool RecordFile::Append(const PartRecord& record, std::string& error) {
  std::string text;
  struct stat info{};
  if (format_ == RecordFileFormat::Csv && ::fstat(fd_, &info) == 0 && info.st_size == 0) {
    text = CsvHeader() + "\n";
  }
  text += (format_ == RecordFileFormat::Csv ? CsvLine(record) : JsonLine(record)) + "\n";
  // One write, so lines of several processes appending at once never mix.
  if (!WriteAll(fd_, text) || SyncToDisk(fd_) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace station
