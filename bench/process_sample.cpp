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
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

}  // namespace

ProcessSample SampleProcess(pid_t pid) {
  ProcessSample sample;
  const std::string base = "/proc/" + std::to_string(pid);
  if (FILE* status = std::fopen((base + "/status").c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, "VmRSS:", 6) == 0) sample.residentKiB = std::atol(line + 6);
      if (std::strncmp(line, "Threads:", 8) == 0) sample.threads = std::atoi(line + 8);
    }
    std::fclose(status);
  }
  if (DIR* fds = opendir((base + "/fd").c_str())) {
    sample.descriptors = 0;
    while (const dirent* entry = readdir(fds)) {
      if (entry->d_name[0] != '.') ++sample.descriptors;
    }
    closedir(fds);
  }
  return sample;
}

std::vector<std::string> DescriptorTargets(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd/";
  std::vector<std::string> targets;
  for (const std::string& name : Entries(folder)) {
    char target[512];
    const ssize_t length = readlink((folder + name).c_str(), target, sizeof target - 1);
    if (length < 0) continue;
    targets.push_back(name + " -> " + std::string(target, static_cast<std::size_t>(length)));
  }
  return targets;
}

}  // namespace bench
