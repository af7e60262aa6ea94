// The real dorvane-cli executable as a child process: its own folder as the current directory,
// HOME and XDG_CONFIG_HOME pointed into that folder so real settings are never touched, and
// standard output and error captured through pipes.
#pragma once

#ifdef _WIN32
#include "cli_process_win32.h"
#else

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

// The program a test runs; tests of another program name it themselves.
#ifndef DORVANE_CLI_PATH
#define DORVANE_CLI_PATH ""
#endif

namespace cli_test {

struct CliResult {
  int status = -1;  // the exit status; -1 when the child did not exit normally
  int signal = 0;   // the signal that ended the child, 0 when it exited
  std::string out;
  std::string err;
};

// The user a test runs the tool as when it must lack rights that root would have anyway.
inline constexpr uid_t kUnprivilegedUser = 65534;  // nobody

class CliProcess {
 public:
  // `unprivileged`: when the tests run as root, the tool runs as kUnprivilegedUser.
  // `launcher`: words that run the tool (such as timeout and its arguments).
  CliProcess(const std::vector<std::string>& arguments, std::string folder,
             bool unprivileged = false, const std::vector<std::string>& launcher = {},
             const std::string& program = DORVANE_CLI_PATH) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    std::vector<std::string> words;
    if (unprivileged && geteuid() == 0) {
      const std::string id = std::to_string(kUnprivilegedUser);
      words = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
    }
    words.insert(words.end(), launcher.begin(), launcher.end());
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    std::vector<std::string> variables{"HOME=" + folder + "/home",
                                       "XDG_CONFIG_HOME=" + folder + "/config"};
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string text = *variable;
      // The station's data folder (its spool) lies under HOME too, never the tester's own.
      if (text.rfind("HOME=", 0) != 0 && text.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
          text.rfind("XDG_DATA_HOME=", 0) != 0) {
        variables.push_back(text);
      }
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    if (spawned != 0) pid_ = -1;
  }
  ~CliProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    CloseReaders();
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // Reads the child's output until its standard error holds `text` (true) or both pipes have
  // ended (false).
  bool WaitForError(const std::string& text) {
    while (result_.err.find(text) == std::string::npos) {
      if (!ReadSome()) return false;
    }
    return true;
  }

  void Signal(int signalNumber) {
    if (pid_ > 0) kill(pid_, signalNumber);
  }

  // Reads everything and waits for the child to end.
  CliResult Finish() {
    while (ReadSome()) {
    }
    if (pid_ > 0) {
      int wstatus = 0;
      while (waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
      }
      result_.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
      result_.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
      pid_ = -1;
    }
    CloseReaders();
    return result_;
  }

 private:
  // One wait for output on either pipe; false once both have ended.
  bool ReadSome() {
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (outFd_ < 0 && errFd_ < 0) return false;
    const int ready = poll(fds, 2, kHangLimitMs);
    if (ready < 0) return errno == EINTR;
    if (ready == 0) {
      // A child that hangs is ended, so a broken stop fails its test instead of the suite
      // waiting for ever; its status then shows no normal exit.
      if (pid_ > 0) kill(pid_, SIGKILL);
      return true;
    }
    std::string* targets[2] = {&result_.out, &result_.err};
    int* descriptors[2] = {&outFd_, &errFd_};
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        targets[i]->append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        close(*descriptors[i]);
        *descriptors[i] = -1;
      }
    }
    return true;
  }

  void CloseReaders() {
    for (int* fd : {&outFd_, &errFd_}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }

  static constexpr int kHangLimitMs = 60000;

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  CliResult result_;
};

inline CliResult RunCli(const std::vector<std::string>& arguments, const std::string& folder,
                        bool unprivileged = false) {
  CliProcess process(arguments, folder, unprivileged);
  return process.Finish();
}

}  // namespace cli_test

#endif  // _WIN32
