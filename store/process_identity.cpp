/*
 * Builds process identities on Linux from /proc and checks them later. ProcessWithId records the
 * host name, the boot id and the pid's start time from its stat line. IsRunning reads the boot id
 * and start time again, so a reused pid or a new boot counts as not running. Both parse the stat
 * line through ReadStat.
 */
#include "store/process_identity.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace station {
namespace {

// A missing or unreadable file gives an empty string, so a process that has gone yields text that
// ReadStat refuses.
std::string FirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// Its start time (field 22 of /proc/PID/stat) and state; false when it is gone.
bool ReadStat(long pid, std::uint64_t& startTime, char& state) {
  const std::string stat = FirstLine("/proc/" + std::to_string(pid) + "/stat");
  // The command name (field 2) may hold spaces and parentheses: the fields after it count
  // from its last ')'.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // Counting starts at 3 because the text after the last ')' begins with the state; for "12 (a b)
  // S 1 ..." the first field read is S, field 3.
  for (int number = 3; fields >> field; ++number) {
    if (number == 3) state = field.empty() ? '?' : field[0];
    if (number == 22) {
      char* end = nullptr;
      startTime = std::strtoull(field.c_str(), &end, 10);
      // True only when the whole field is decimal digits.
      return end != field.c_str() && *end == '\0';
    }
  }
  return false;
}

}  // namespace

ProcessIdentity ProcessWithId(long pid) {
  ProcessIdentity process;
  char host[256] = {};
  // Passing one byte less than the buffer keeps its zeroed last byte as the terminator even when
  // the name is cut.
  if (gethostname(host, sizeof host - 1) == 0) process.host = host;
  process.boot = FirstLine("/proc/sys/kernel/random/boot_id");
  process.pid = pid;
  char state = '?';
  // ReadStat may have written a partial value before failing, so the start time is set back to 0
  // as the header promises.
  if (!ReadStat(pid, process.startTime, state)) process.startTime = 0;
  return process;
}

ProcessIdentity ThisProcess() { return ProcessWithId(static_cast<long>(getpid())); }

bool IsRunning(const ProcessIdentity& process) {
  if (process.boot != FirstLine("/proc/sys/kernel/random/boot_id") || process.pid <= 0) {
    return false;
  }
  std::uint64_t startTime = 0;
  char state = '?';
  if (!ReadStat(static_cast<long>(process.pid), startTime, state)) return false;
  // The same start time rules out a later process holding the same pid; states Z and X count as
  // ended.
  return startTime == process.startTime && state != 'Z' && state != 'X';
}

}  // namespace station
