/*
 * Names and makes the files of a station's per-part transfer logs. It finds the folder and makes
 * it, turns a record's time into the name's compact form, replaces unsafe characters and chooses
 * the verdict word. TemporaryPartLog gives a hidden file to write into while the part runs.
 * ClaimPartLogName takes the final name once the serial and verdict are known. Both make their
 * file by exclusive creation, so two parts never get the same file.
 */
#include "engine/part_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/exit_status.h"
#include "engine/stop_signals.h"
#include "station/backup_name.h"

namespace engine {
namespace {

// Far more parts than a port passes within one second with the same serial.
constexpr int kNameAttempts = 10000;

}  // namespace

std::string PartLogFolder(const job::Options& options) {
  if (options.logDir) return *options.logDir;
  // With neither --log-dir nor a job file, this is a relative "logs" in the current folder.
  if (options.jobFiles.empty()) return "logs";
  // A bare job file name has an empty parent, so "job.txt" also gives "logs".
  return (std::filesystem::path(options.jobFiles.back()).parent_path() / "logs").string();
}

std::string MakePartLogFolder(const std::string& folder) {
  std::error_code error;
  const std::filesystem::path path(folder);
  // A folder that already exists is used as it is, and its mode is not changed.
  if (std::filesystem::is_directory(path, error)) return {};
  if (path.has_parent_path() && !path.parent_path().empty()) {
    // The parents are made with the default mode; only the last folder is made by mkdir, so that
    // it gets 0700, less the umask.
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return error.message();
  }
  // EEXIST is let through because the folder, or something else with its name, appeared meanwhile.
  // The next line tells those two cases apart.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
  if (!std::filesystem::is_directory(path, error)) return "it is not a folder";
  return {};
}

std::string BasicUtc(const std::string& isoTime) {
  std::string basic;
  for (const char c : isoTime) {
    // Stops at the fraction or the zone, drops the date and time separators, and then puts back
    // the single "Z".
    if (c == '.' || c == 'Z') break;
    if (c != '-' && c != ':') basic += c;
  }
  return basic + "Z";
}

std::string SafeNamePart(const std::string& text) {
  std::string safe = text;
  for (char& c : safe) {
    if (!station::PlainNameCharacter(c)) c = '_';
  }
  return safe;
}

const char* LogVerdict(int status) {
  if (status == kExitCompleted) return "PASS";
  // STOP only when the stopped status came with a signal; a stopped status without one is logged
  // as FAIL.
  if (status == kExitStopped && StopSignal() != 0) return "STOP";
  return "FAIL";
}

std::string TemporaryPartLog(const std::string& folder, const std::string& port,
                             std::string& error) {
  // The leading dot hides the file, and mkstemp replaces the six X's with a unique suffix.
  std::string name = (std::filesystem::path(folder) / ("." + SafeNamePart(port) + "-XXXXXX"))
                         .string();
  // mkstemp rewrites its template in place, so it needs a writable buffer that ends in a NUL.
  std::vector<char> writable(name.begin(), name.end());
  writable.push_back('\0');
  const int file = ::mkstemp(writable.data());
  if (file < 0) {
    error = std::strerror(errno);
    return {};
  }
  ::close(file);
  return writable.data();
}

std::string ClaimPartLogName(const job::PartLogName& part, const std::string& serial,
                             const char* verdict, std::string& error) {
  // An empty serial is written as "-", which leaves a double dash between the port and the
  // verdict.
  const std::string stem = part.started + "-" + SafeNamePart(part.port) + "-" +
                           (serial.empty() ? std::string("-") : SafeNamePart(serial)) + "-" +
                           verdict;
  for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
    // The first attempt has no suffix; the third, for example, gives "...-FAIL-3.txt".
    const std::string name =
        stem + (attempt == 1 ? std::string() : "-" + std::to_string(attempt)) + ".txt";
    const std::string path = (std::filesystem::path(part.folder) / name).string();
    // O_EXCL makes the open fail with EEXIST when the name exists, so checking and taking the name
    // are one step, even between processes.
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file >= 0) {
      ::close(file);
      return path;
    }
    if (errno != EEXIST) {
      error = std::strerror(errno);
      return {};
    }
  }
  // Every suffix up to kNameAttempts was taken.
  error = "every name up to -" + std::to_string(kNameAttempts) + " is taken";
  return {};
}

}  // namespace engine
