// A simulated programmer plugged in for one test, with timed waits shortened so that a
// silent programmer costs milliseconds, not the 5-second reply limit.
#pragma once

#include <cstdio>
#include <string>

#include "platform/hid/provider.h"
#include "platform/win32_api.h"
#include "sim/bus.h"
#include "sim/programmer.h"

namespace test_support {

class ShortWaits {
 public:
  explicit ShortWaits(unsigned divisor = 1000) : previous_(platform::WaitDivisor()) {
    platform::SetWaitDivisor(divisor);
  }
  ~ShortWaits() { platform::SetWaitDivisor(previous_); }

 private:
  unsigned previous_;
};

// Everything a stream received, read back from the start.
inline std::string StreamContents(FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) {
    text.append(chunk, got);
  }
  return text;
}

}  // namespace test_support
