// What the whole process costs while it waits: the times its threads were woken and the CPU
// time they used.
#pragma once

#include <chrono>

namespace bench {

struct ProcessCounters {
  long long wakeups = 0;  // voluntary context switches, summed over the live threads
  std::chrono::microseconds cpu{0};
};

ProcessCounters ReadProcessCounters();

}  // namespace bench
