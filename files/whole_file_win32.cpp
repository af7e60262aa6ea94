/*
 * Reads a file whole on Windows: a status check first turns away folders and existing non-regular
 * files, then fopen in binary mode and fread in 64 KiB chunks, stopping as soon as the text would
 * pass the limit.
 */
#include "files/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

bool ReadWholeFile(const std::string& path, std::size_t limit, std::string& text,
                   std::string& error) {
  text.clear();
  std::error_code failure;
  const std::filesystem::file_status status = std::filesystem::status(path, failure);
  if (std::filesystem::is_directory(status)) {
    error = "is a folder, not a file";
    return false;
  }
  // A missing path or a failed status passes this check; fopen then gives the system's reason.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    error = "is not a regular file";
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  char buffer[65536];
  bool fits = true;
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    if (text.size() + n > limit) {
      fits = false;
      break;
    }
    text.append(buffer, n);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (fits && !failed) return true;
  // A read error gets only a fixed text, since errno is not consulted after fread.
  error = fits ? "cannot be read" : "is larger than " + std::to_string(limit / kMebibyte) + " MiB";
  text.clear();
  return false;
}
