#include "station/serial_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace station {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What the command printed: as much as a first line needs, the rest read and dropped so the
// command never blocks on a full pipe.
constexpr std::size_t kKeptOutput = 4096;

}  // namespace

std::optional<std::vector<std::uint8_t>> ParseHexBytes(const std::string& text) {
  std::string body = text;
  while (!body.empty() && (body.back() == ' ' || body.back() == '\t' || body.back() == '\r')) {
    body.pop_back();
  }
  const std::size_t start = body.find_first_not_of(" \t");
  body = start == std::string::npos ? std::string() : body.substr(start);
  if (body.empty()) return std::nullopt;
  const char separator = body.size() > 2 && (body[2] == ':' || body[2] == '-') ? body[2] : '\0';
  std::vector<std::uint8_t> bytes;
  std::size_t at = 0;
  while (at < body.size()) {
    if (at + 2 > body.size()) return std::nullopt;
    const int high = HexDigit(body[at]);
    const int low = HexDigit(body[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    at += 2;
    if (separator != '\0' && at < body.size()) {
      if (body[at] != separator) return std::nullopt;
      if (++at == body.size()) return std::nullopt;
    }
  }
  return bytes;
}

std::optional<std::vector<std::uint8_t>> RunSerialCommand(const std::string& command,
                                                          const std::string& programmerPath,
                                                          std::string& error) {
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
  pid_t child = -1;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  if (spawned != 0) {
    close(output[0]);
    error = std::string("cannot run /bin/sh: ") + std::strerror(spawned);
    return std::nullopt;
  }
  std::string printed;
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(output[0], buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    if (printed.size() < kKeptOutput) printed.append(buffer, static_cast<std::size_t>(count));
  }
  close(output[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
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

}  // namespace station
