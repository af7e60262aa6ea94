/*
 * Returns the running executable's base name without its extension, or empty when the path cannot
 * be read or fills MAX_PATH.
 */
#include <windows.h>

#include "platform/framework/app_name.h"

namespace framework {

std::string ExecutableBaseName() {
  char path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return BaseNameWithoutExtension(std::string(path, length));
}

}  // namespace framework
