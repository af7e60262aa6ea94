/*
 * Measures this process's own cost: it sums the voluntary context switches of every thread listed
 * under /proc/self/task, and takes user plus system CPU time from getrusage.
 */
#include "bench/process_counters.h"

#include <dirent.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace bench {
namespace {

long long VoluntarySwitches(const std::string& statusPath) {
  FILE* status = std::fopen(statusPath.c_str(), "r");
  // A thread that exited after the listing has no status file and adds 0.
  if (status == nullptr) return 0;
  long long switches = 0;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    // 24 is the key's length, so atoll reads the number and skips the spaces before it.
    if (std::strncmp(line, "voluntary_ctxt_switches:", 24) == 0) {
      switches = std::atoll(line + 24);
      break;
    }
  }
  std::fclose(status);
  return switches;
}

}  // namespace

ProcessCounters ReadProcessCounters() {
  ProcessCounters counters;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      counters.wakeups +=
          VoluntarySwitches(std::string("/proc/self/task/") + entry->d_name + "/status");
    }
    closedir(tasks);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // The two microsecond fields can together pass one second; adding them as microseconds carries
  // that correctly.
  counters.cpu = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  return counters;
}

}  // namespace bench
