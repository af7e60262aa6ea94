#include "bench/part_samples.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace bench {
namespace {

// The files a part opens while it runs.
bool PartFile(const std::string& target) {
  for (const char* name : {"/logs/HidLog-", "/store/soak.sqlite", "/records/parts.csv",
                           "/image.txt", "/spool/"}) {
    if (target.find(name) != std::string::npos) return true;
  }
  return false;
}

// The port of a result line: "PASS sim-1 ..." or "FAIL sim-1 ...".
std::string PortOf(const std::string& line) {
  const std::size_t end = line.find(' ', 5);
  return line.substr(5, end == std::string::npos ? std::string::npos : end - 5);
}

}  // namespace

// Samples the station after `port`'s part has ended. A thread that has just been joined can
// stay listed for a moment, and on a busy machine this sample can come after the port's next
// part has begun: an unclear sample is taken again, up to 1000 times a millisecond apart
// (longer than a part the soak's --timeout stops). What a part leaves behind stays, and fails
// the sample however often it is taken.
Part SampleAfter(pid_t pid, const std::string& line, const std::vector<std::string>& ports) {
  Part part{line, {}, false, false};
  const std::string port = PortOf(line);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    part.sample = SampleProcess(pid);
    const auto threadsOf = [&](const std::string& name) {
      const auto found = part.sample.threadsNamed.find(name);
      return found == part.sample.threadsNamed.end() ? 0 : found->second;
    };
    part.portClear = threadsOf(port) == 1 &&
                     part.sample.DescriptorsTo("/logs/HidLog-" + port + ".txt") == 0;
    part.quiet = std::all_of(ports.begin(), ports.end(),
                             [&](const std::string& p) { return threadsOf(p) == 1; }) &&
                 std::none_of(part.sample.descriptors.begin(), part.sample.descriptors.end(),
                              PartFile);
    if (part.portClear) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return part;
}

}  // namespace bench
