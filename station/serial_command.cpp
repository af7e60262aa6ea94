#include "station/serial_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>


extern char** environ;

namespace station {
namespace {

// What the command printed: as much as a first line needs, the rest read and dropped so the
// command never blocks on a full pipe.
constexpr std::size_t kKeptOutput = 4096;

// How often a stop is looked for while the command runs, and how long its group has to end
// after SIGTERM before SIGKILL.
constexpr std::chrono::milliseconds kTick{50};
constexpr std::chrono::milliseconds kGrace{1000};

using Clock = std::chrono::steady_clock;

// The groups of the commands running now. A group is added as its shell is started and removed
// before the shell is reaped: until then its number names no other group.
std::mutex g_runningMutex;
std::set<pid_t> g_running;
bool g_ending = false;  // the process ends at once: no command starts

// Whether the shell has ended; it is left to be reaped, so its group stays ours.
bool ShellEnded(pid_t shell) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(shell), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == shell;
}

// Ends what is left of the group: SIGTERM, and SIGKILL once the shell has ended or the grace is
// over; then the shell is reaped. Its status, as waitpid gives it.
int EndGroup(pid_t shell, bool shellEnded) {
  if (!shellEnded) {
    ::kill(-shell, SIGTERM);
    const auto giveUp = Clock::now() + kGrace;
    while (!ShellEnded(shell) && Clock::now() < giveUp) std::this_thread::sleep_for(kTick / 5);
  }
  // Also a background child the shell left, which may still hold the output.
  ::kill(-shell, SIGKILL);
  {
    const std::lock_guard<std::mutex> hold(g_runningMutex);
    g_running.erase(shell);
  }
  int status = 0;
  while (waitpid(shell, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> RunSerialCommand(const std::string& command,
                                                          const std::string& programmerPath,
                                                          const CommandBounds& bounds,
                                                          CommandEnd& end, std::string& error) {
  end = CommandEnd::Printed;
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::vector<std::string> variables{"DORVANE_PATH=" + programmerPath};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, "DORVANE_PATH=", 13) != 0) variables.emplace_back(*variable);
  }
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string shell = "/bin/sh";
  std::string flag = "-c";
  std::string text = command;
  char* argv[] = {shell.data(), flag.data(), text.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // A group of its own, so it can be ended whole; the signals this process blocks or ignores
  // (the stop signals, SIGPIPE) act on the command as they normally would.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    sigaddset(&defaults, signalNumber);
  }
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETSIGDEF);
  pid_t child = -1;
  int spawned = ECANCELED;
  {
    const std::lock_guard<std::mutex> hold(g_runningMutex);
    if (!g_ending) {
      spawned = posix_spawn(&child, argv[0], &actions, &attributes, argv, envp.data());
      if (spawned == 0) g_running.insert(child);
    }
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  if (spawned != 0) {
    close(output[0]);
    error = std::string("cannot run /bin/sh: ") + std::strerror(spawned);
    return std::nullopt;
  }
  const Clock::time_point started = Clock::now();
  const Clock::time_point limit =
      bounds.limit >= Clock::time_point::max() - started ? Clock::time_point::max()
                                                         : started + bounds.limit;
  std::string printed;
  char buffer[4096];
  bool reading = true;
  bool ended = false;
  const auto readSome = [&](int waitMs) {
    pollfd readable{output[0], POLLIN, 0};
    const int ready = poll(&readable, 1, waitMs);
    if (ready <= 0) return;
    const ssize_t count = read(output[0], buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (count <= 0) {
      reading = false;
      return;
    }
    if (printed.size() < kKeptOutput) printed.append(buffer, static_cast<std::size_t>(count));
  };
  // The shell's end ends the reading: what a background child still holds open is not waited
  // for, only what was printed by then is taken.
  while (!(ended = ShellEnded(child))) {
    if (bounds.stopRequested && bounds.stopRequested()) {
      end = CommandEnd::Stopped;
      break;
    }
    const Clock::time_point now = Clock::now();
    if (now >= bounds.deadline) {
      end = CommandEnd::Stopped;
      break;
    }
    if (now >= limit) {
      end = CommandEnd::TooLong;
      break;
    }
    const auto wait = std::min({Clock::duration(kTick), bounds.deadline - now, limit - now});
    const int waitMs = static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(wait).count());
    if (reading) {
      readSome(waitMs);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    }
  }
  if (ended) {
    // What it printed before it ended is in the pipe still.
    while (reading) {
      const std::size_t before = printed.size();
      readSome(0);
      if (printed.size() == before) break;
    }
  }
  close(output[0]);
  const int status = EndGroup(child, ended);
  if (end == CommandEnd::Stopped) {
    error = "was ended: the run was stopped";
    return std::nullopt;
  }
  if (end == CommandEnd::TooLong) {
    const auto seconds = std::chrono::duration<double>(bounds.limit).count();
    char text[96];
    std::snprintf(text, sizeof text, "did not end within --serial-cmd-timeout %g s", seconds);
    error = text;
    return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                              : "was ended by signal " + std::to_string(WTERMSIG(status));
    return std::nullopt;
  }
  const std::string line = printed.substr(0, printed.find('\n'));
  if (line.find_first_not_of(" \t\r") == std::string::npos) {
    error = "printed nothing";
    return std::nullopt;
  }
  auto bytes = ParseHexBytes(line);
  if (!bytes) error = "printed '" + line.substr(0, 80) + "', not hexadecimal bytes";
  return bytes;
}

void EndRunningCommands() {
  // Held for good: the process is about to end, and no command starts after this.
  g_runningMutex.lock();
  g_ending = true;
  for (const pid_t group : g_running) ::kill(-group, SIGKILL);
}

}  // namespace station
