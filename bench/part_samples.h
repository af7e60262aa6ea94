// The soak's sample after each part's result line, and what it shows of the ports.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "bench/process_sample.h"

namespace bench {

struct Part {
  std::string line;
  ProcessSample sample;
  bool portClear = false;  // its port held only its own thread and no log after it
  bool quiet = false;      // no part was in progress
};

// Samples the station `pid` after the part of `line` ("PASS sim-1 ...") has ended, with the
// ports `ports`.
Part SampleAfter(pid_t pid, const std::string& line, const std::vector<std::string>& ports);

}  // namespace bench
