// Whether two paths name one file, so that one file is never opened in two roles at once.
#pragma once

#include <string>

// True when both paths lead to the same file: the same file on disk where both exist (links and
// other spellings of the path count), else the same absolute path.
bool NamesSameFile(const std::string& first, const std::string& second);
