/*
 * Strips a path's folder and last extension, taking either slash as a separator.
 */
#include "platform/framework/app_name.h"

namespace framework {

std::string BaseNameWithoutExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // Requiring dot > 0 keeps ".profile" whole, while "b.tar.gz" becomes "b.tar".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace framework
