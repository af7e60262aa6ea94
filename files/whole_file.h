// A file read whole (a job file, a list of serial values): only a regular file, and only up to a
// size, so a FIFO or a device never holds the run and an endless file never fills the memory.
#pragma once

#include <cstddef>
#include <string>

inline constexpr std::size_t kMebibyte = 1024 * 1024;

// The contents of `path` into `text`; false, with `error` saying why ("is a folder, not a
// file", "is not a regular file", "is larger than 1 MiB", the system's reason), when it cannot
// be read or is larger than `limit` bytes.
bool ReadWholeFile(const std::string& path, std::size_t limit, std::string& text,
                   std::string& error);
