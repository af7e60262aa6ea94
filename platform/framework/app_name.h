// Where the application's default name comes from.
#pragma once

#include <string>

namespace framework {
// The file name of the running executable without folder and extension; empty if unknown.
std::string ExecutableBaseName();
// The same rule applied to a path such as argv[0].
std::string BaseNameWithoutExtension(const std::string& path);
}  // namespace framework
