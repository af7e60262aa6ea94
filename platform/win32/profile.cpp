/*
 * Reads and writes single key values in an INI-style settings file under the user's configuration
 * folder. GetProfileStringA scans for the first matching key inside a matching section, comparing
 * names without regard to case, and falls back to the default. WriteProfileStringA reads every
 * line, replaces the key in place or inserts it at the end of its section, adding the section when
 * it is missing. It then rewrites the whole file through a temporary file and a rename. Each call
 * reads the file afresh; nothing is cached between calls.
 */
#include "platform/win32/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <strings.h>
#include <vector>

#include "platform/win32/kernel.h"

namespace platform {
namespace {

// Strips spaces, tabs and carriage returns from both ends, so CRLF files parse like LF ones;
// all-blank text yields an empty string.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The settings file's lines; none when it is no regular file (a FIFO or a device would block
// or never end), so the defaults apply.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  // O_NONBLOCK keeps the open itself from hanging on a FIFO with no writer before the regular-file
  // check can reject it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return lines;
  struct stat status {};
  // On success fdopen takes over the descriptor, which fclose later closes; on failure it is still
  // open and is closed just below.
  FILE* in = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? ::fdopen(fd, "r") : nullptr;
  if (in == nullptr) {
    ::close(fd);
    return lines;
  }
  std::string line;
  char piece[1024];
  // A line longer than the buffer arrives in several pieces, which are joined until a newline ends
  // the line.
  while (std::fgets(piece, sizeof piece, in) != nullptr) {
    line += piece;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  std::fclose(in);
  return lines;
}

bool IsSectionHeader(const std::string& line, std::string* name) {
  const std::string trimmed = Trim(line);
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') {
    return false;
  }
  if (name != nullptr) {
    *name = Trim(trimmed.substr(1, trimmed.size() - 2));
  }
  return true;
}

// Splits "key=value"; false for lines that are not entries.
bool SplitEntry(const std::string& line, std::string* key, std::string* value) {
  // Splits at the first '=', so a value may itself contain '=': "a=b=c" gives key "a" and value
  // "b=c".
  const auto equals = line.find('=');
  if (equals == std::string::npos) {
    return false;
  }
  *key = Trim(line.substr(0, equals));
  *value = Trim(line.substr(equals + 1));
  return !key->empty();
}

bool WriteWhole(const std::string& path, const std::string& contents) {
  const std::filesystem::path target(path);
  std::error_code ignored;
  std::filesystem::create_directories(target.parent_path(), ignored);
  std::string temporary = path + ".XXXXXX";
  // The temporary file sits in the same folder as the target, so the rename can replace the file
  // in one step.
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    return false;
  }
  bool written = ::write(fd, contents.data(), contents.size()) ==
                 static_cast<ssize_t>(contents.size());
  // The sync comes before the rename, so the new contents are on disk before they replace the old
  // file; a failed write or sync leaves the old file untouched.
  written = ::fsync(fd) == 0 && written;
  ::close(fd);
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::string ProfilePath() {
  // Each piece is appended to a string made from its start: assigning a text to a string that
  // already holds one trips a false -Wrestrict warning in GCC 12.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // An empty XDG_CONFIG_HOME counts as unset; with neither variable set, the path starts at the
  // current folder and skips the .config step.
  const bool useConfig = config != nullptr && *config != '\0';
  std::string path(useConfig ? config : home != nullptr ? home : ".");
  if (!useConfig && home != nullptr) path.append("/.config");
  path.append("/Dorvane/Dorvane.ini");
  return path;
}

}  // namespace platform

DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR returned,
                        DWORD size) {
  if (returned == nullptr || size == 0) {
    return 0;
  }
  std::string value = defaultValue != nullptr ? defaultValue : "";
  std::string current;
  bool inSection = false;
  for (const auto& line : platform::ReadLines(platform::ProfilePath())) {
    std::string name;
    if (platform::IsSectionHeader(line, &name)) {
      inSection = platform::SameName(name, section);
      continue;
    }
    std::string entryKey;
    std::string entryValue;
    if (inSection && platform::SplitEntry(line, &entryKey, &entryValue) &&
        platform::SameName(entryKey, key)) {
      value = entryValue;
      break;
    }
  }
  // Truncates to size - 1 characters: with size 4 and the value "hello", "hel" is copied, a
  // terminator follows, and 3 is returned.
  const std::size_t copied = std::min<std::size_t>(value.size(), size - 1);
  std::memcpy(returned, value.data(), copied);
  returned[copied] = '\0';
  return static_cast<DWORD>(copied);
}

BOOL WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value) {
  if (section == nullptr || key == nullptr) {
    return FALSE;
  }
  const std::string path = platform::ProfilePath();
  auto lines = platform::ReadLines(path);
  const std::string entry = std::string(key) + "=" + (value != nullptr ? value : "");

  bool inSection = false;
  bool sectionFound = false;
  std::size_t insertAt = lines.size();
  bool done = false;
  // Only the first section with a matching name is searched; the loop stops at the next header
  // after it.
  for (std::size_t i = 0; i < lines.size() && !done; ++i) {
    std::string name;
    if (platform::IsSectionHeader(lines[i], &name)) {
      if (inSection) {
        insertAt = i;  // end of our section: the key was not there
        break;
      }
      inSection = platform::SameName(name, section);
      sectionFound = sectionFound || inSection;
      continue;
    }
    std::string entryKey;
    std::string entryValue;
    if (inSection && platform::SplitEntry(lines[i], &entryKey, &entryValue) &&
        platform::SameName(entryKey, key)) {
      lines[i] = entry;
      done = true;
    }
  }
  if (!done) {
    if (!sectionFound) {
      // Built by appending: GCC 12 warns falsely (-Wrestrict) about a text put in front.
      std::string header(1, '[');
      header += section;
      header += ']';
      lines.push_back(header);
      insertAt = lines.size();
    } else if (insertAt > lines.size()) {
      insertAt = lines.size();
    }
    // Keep blank lines that close the section after our new entry.
    while (insertAt > 0 && sectionFound && platform::Trim(lines[insertAt - 1]).empty()) {
      --insertAt;
    }
    // Example: with lines "[A]", "k=1", "" and "[B]", insertAt starts at index 3 ("[B]"), steps
    // back over the blank line to 2, and the entry lands right after "k=1".
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
  }
  std::string contents;
  for (const auto& line : lines) {
    contents += line;
    contents += '\n';
  }
  return platform::WriteWhole(path, contents) ? TRUE : FALSE;
}
