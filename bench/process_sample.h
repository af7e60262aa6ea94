// What another process holds now, read from /proc: resident memory, its threads by name, its open
// descriptors by what they point to.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

struct ProcessSample {
  long residentKiB = -1;                     // VmRSS; -1: the process has ended
  std::map<std::string, int> threadsNamed;   // threads by their name (comm)
  std::vector<std::string> descriptors;      // what each open one points to ("pipe:[12]", a path)

  int Threads() const;
  int Descriptors() const { return static_cast<int>(descriptors.size()); }
  // Descriptors whose target contains `text`.
  int DescriptorsTo(const std::string& text) const;
};

ProcessSample SampleProcess(pid_t pid);

}  // namespace bench
