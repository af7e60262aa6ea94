#include "job/file_mode.h"

#include <sys/stat.h>

#include <cstdio>

namespace job {

std::string WritableByOthers(const std::string& role, const std::string& path) {
#ifdef _WIN32
  // Windows keeps no such mode bits (its access lists are another model): nothing to check.
  (void)role;
  (void)path;
  return {};
#else
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return {};
  const unsigned mode = info.st_mode & 07777;
  if ((mode & (S_IWGRP | S_IWOTH)) == 0) return {};
  char text[8];
  char wanted[8];
  std::snprintf(text, sizeof text, "%04o", mode);
  std::snprintf(wanted, sizeof wanted, "%04o", mode & ~static_cast<unsigned>(S_IWGRP | S_IWOTH));
  return role + " '" + path + "' is writable by group or others (mode " + text + "); make it " +
         wanted + " or stricter";
#endif
}

}  // namespace job
