#include <windows.h>

#include "store/process_identity.h"
#include "store/wide_text_win32.h"

namespace station {
namespace {

std::uint64_t Ticks(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// When the system started, in seconds since 1601: now less the time since the boot. The two
// clocks are read one after the other, so the result is rounded to the minute to stay the same
// from one call to the next.
std::string BootTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t sinceBoot = GetTickCount64() * 10000;  // in 100 ns, as FILETIME counts
  const std::uint64_t seconds = (Ticks(now) - sinceBoot) / 10000000;
  return std::to_string((seconds + 30) / 60 * 60);
}

std::string HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &length)) return {};
  return Utf8Text(name, static_cast<int>(length));
}

// The process's creation time, 0 when there is none; `running` whether it has not exited.
std::uint64_t CreationTime(long pid, bool& running) {
  running = false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return 0;
  FILETIME created, exited, kernel, user;
  std::uint64_t time = 0;
  if (GetProcessTimes(process, &created, &exited, &kernel, &user)) time = Ticks(created);
  DWORD code = 0;
  running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return time;
}

}  // namespace

ProcessIdentity ProcessWithId(long pid) {
  ProcessIdentity process;
  process.host = HostName();
  process.boot = BootTime();
  process.pid = pid;
  bool running = false;
  process.startTime = CreationTime(pid, running);
  return process;
}

ProcessIdentity ThisProcess() { return ProcessWithId(static_cast<long>(GetCurrentProcessId())); }

bool IsRunning(const ProcessIdentity& process) {
  if (process.boot != BootTime() || process.pid <= 0) return false;
  bool running = false;
  const std::uint64_t startTime = CreationTime(static_cast<long>(process.pid), running);
  // A process that has exited but whose handle is still held has done its work.
  return running && startTime != 0 && startTime == process.startTime;
}

}  // namespace station
