/*
 * Decides whether two paths name one file: the filesystem's own identity check when it can answer,
 * else a comparison of normalised absolute paths once symbolic links are followed. FollowLinks
 * walks a chain of links by hand, so a dangling link still yields its target; Normalised builds on
 * it and falls back to lexical clean-up when the path cannot be resolved.
 */
#include "files/same_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// As the kernel, which gives up on a longer chain of links.
constexpr int kMaxLinks = 40;

std::string Normalised(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(FollowLinks(path), error);
  if (error) return path;
  std::string text = fs::weakly_canonical(absolute, error).string();
  if (error) text = absolute.lexically_normal().string();
#ifdef _WIN32
  // Windows' file names do not tell letter case apart.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
#endif
  return text;
}

}  // namespace

std::string FollowLinks(const std::string& path) {
  fs::path current = path;
  for (int links = 0; links < kMaxLinks; ++links) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(current, error)) || error) break;
    const fs::path target = fs::read_symlink(current, error);
    if (error) break;
    // A relative target is taken from the link's own folder: a link "a/b" pointing to "c" leads to
    // "a/c".
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return current.string();
}

bool NamesSameFile(const std::string& first, const std::string& second) {
  if (first.empty() || second.empty()) return false;
  std::error_code error;
  const bool same = fs::equivalent(first, second, error);
  // equivalent fails when either path is missing, so a file still to be written is compared by its
  // spelling.
  if (!error) return same;
  return Normalised(first) == Normalised(second);
}
