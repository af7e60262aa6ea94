/*
 * Reads another process's state from /proc/<pid>: resident memory from its status file, a count of
 * threads per comm name, and what each open descriptor points to via readlink. When the process
 * has ended, each read fails quietly, so residentKiB stays -1 and both collections stay empty.
 * Threads() and DescriptorsTo() then summarize the stored sample without reading /proc again.
 */
#include "bench/process_sample.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {
namespace {

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    // Skipping names that begin with a dot drops "." and "..", leaving only thread ids or
    // descriptor numbers.
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

std::string FirstLine(const std::string& path) {
  char line[256] = {};
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return {};
  // An empty or unreadable file gives an empty name, and SampleProcess then does not count that
  // thread.
  if (std::fgets(line, sizeof line, file) == nullptr) line[0] = '\0';
  std::fclose(file);
  std::string text(line);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

int ProcessSample::Threads() const {
  int threads = 0;
  for (const auto& [name, count] : threadsNamed) threads += count;
  return threads;
}

int ProcessSample::DescriptorsTo(const std::string& text) const {
  int count = 0;
  // A descriptor counts once however often the text occurs in its target.
  for (const std::string& target : descriptors) count += target.find(text) != std::string::npos;
  return count;
}

ProcessSample SampleProcess(pid_t pid) {
  ProcessSample sample;
  const std::string base = "/proc/" + std::to_string(pid);
  if (FILE* status = std::fopen((base + "/status").c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, "VmRSS:", 6) == 0) sample.residentKiB = std::atol(line + 6);
    }
    std::fclose(status);
  }
  for (const std::string& task : Entries(base + "/task")) {
    const std::string name = FirstLine(base + "/task/" + task + "/comm");
    if (!name.empty()) ++sample.threadsNamed[name];
  }
  for (const std::string& fd : Entries(base + "/fd")) {
    char target[512];
    // readlink does not end the string with a null, so its returned length sizes the copy; a
    // descriptor closed since the listing gives -1 and is skipped.
    const ssize_t length = readlink((base + "/fd/" + fd).c_str(), target, sizeof target - 1);
    if (length >= 0) sample.descriptors.emplace_back(target, static_cast<std::size_t>(length));
  }
  return sample;
}

}  // namespace bench
