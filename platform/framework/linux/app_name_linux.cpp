/*
 * Reads the /proc/self/exe link to get the running program's path and returns its name without
 * directory or extension, or an empty string when the link cannot be read.
 */
#include <unistd.h>

#include <array>

#include "platform/framework/app_name.h"

namespace framework {

std::string ExecutableBaseName() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  return BaseNameWithoutExtension(std::string(path.data(), static_cast<std::size_t>(length)));
}

}  // namespace framework
