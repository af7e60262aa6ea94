/*
 * Starts a program with posix_spawn, its standard output bound to a pipe that the parent reads as
 * a stdio stream, its standard error sent to a file and its working folder set. CaptureChild uses
 * StartChild, reads the stream to its end, reaps the child and returns its exit code.
 */
#include "bench/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace fs = std::filesystem;

FILE* StartChild(const std::vector<std::string>& arguments, const fs::path& folder,
                 const std::vector<std::string>& variables, const fs::path& errPath,
                 pid_t& pid) {
  int pipeFds[2];
  // With O_CLOEXEC, neither pipe end survives the exec except the dup2 copy on descriptor 1, which
  // does not carry the flag.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // File actions run in the order they were added, so a relative errPath is opened against the
  // parent's folder, before the change of folder.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argv;
  for (const std::string& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& variable : variables) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Closing the parent's write end lets the reader see end of file once the child's output closes.
  close(pipeFds[1]);
  if (failed != 0) {
    close(pipeFds[0]);
    return nullptr;
  }
  return fdopen(pipeFds[0], "r");
}

int CaptureChild(const std::vector<std::string>& arguments, const fs::path& folder,
                 const std::vector<std::string>& variables, std::vector<std::string>& lines) {
  pid_t pid = 0;
  FILE* out = StartChild(arguments, folder, variables, folder / "capture-err.txt", pid);
  if (out == nullptr) return -1;
  char buffer[4096];
  // A line longer than the buffer arrives in pieces, each kept as a line of its own.
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  std::fclose(out);
  int status = 0;
  waitpid(pid, &status, 0);
  fs::remove(folder / "capture-err.txt");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace bench
