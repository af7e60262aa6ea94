// Whether two paths name one file, so that one file is never opened in two roles at once.
#pragma once

#include <string>

// True when both paths lead to the same file: the same file on disk where both exist (links and
// other spellings of the path count), else the same absolute path. A symbolic link counts as the
// file it points to, also when that file does not exist yet.
bool NamesSameFile(const std::string& first, const std::string& second);

// The path with its symbolic links followed, dangling ones too: where a file written through
// it ends up. The path itself when it leads nowhere else.
std::string FollowLinks(const std::string& path);
