#include "files/same_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

std::string Normalised(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  std::string text = std::filesystem::weakly_canonical(absolute, error).string();
  if (error) text = absolute.lexically_normal().string();
#ifdef _WIN32
  // Windows' file names do not tell letter case apart.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
#endif
  return text;
}

}  // namespace

bool NamesSameFile(const std::string& first, const std::string& second) {
  if (first.empty() || second.empty()) return false;
  std::error_code error;
  const bool same = std::filesystem::equivalent(first, second, error);
  if (!error) return same;
  return Normalised(first) == Normalised(second);
}
