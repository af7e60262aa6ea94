// What another process holds now, read from /proc: resident memory, threads, open descriptors.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

struct ProcessSample {
  long residentKiB = -1;  // VmRSS
  int threads = -1;
  int descriptors = -1;
};

// -1 in each field that could not be read (the process has ended).
ProcessSample SampleProcess(pid_t pid);

// What its open descriptors point to ("socket:[123]", "/tmp/x/soak.sqlite", ...).
std::vector<std::string> DescriptorTargets(pid_t pid);

}  // namespace bench
