// Windows: the real dorvane-cli.exe as a child process, with the test's folder as its current
// directory and its standard output and error captured through pipes. The settings it reads
// are the prefix's WIN.INI; the cases that run here give the settings they need as options.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef DORVANE_CLI_PATH
#define DORVANE_CLI_PATH ""
#endif

namespace cli_test {

struct CliResult {
  int status = -1;  // the exit status; -1 when the child did not end by itself
  int signal = 0;   // always 0 here
  std::string out;
  std::string err;
};

// One word of a command line as the C runtime splits it back.
inline std::string QuotedWord(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return word;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

// The build names the program by its path on the host; wine's drive Z: is the host's root.
inline std::string WindowsPath(std::string path) {
  if (path.empty() || path[0] != '/') return path;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return "Z:" + path;
}

class CliProcess {
 public:
  CliProcess(const std::vector<std::string>& arguments, const std::string& folder,
             bool /*unprivileged*/ = false, const std::vector<std::string>& launcher = {},
             const std::string& program = DORVANE_CLI_PATH) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&outRead, &outWrite, &inherited, 0)) return;
    if (!CreatePipe(&errRead, &errWrite, &inherited, 0)) {
      CloseHandle(outRead);
      CloseHandle(outWrite);
      return;
    }
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                             OPEN_EXISTING, 0, nullptr);

    std::string line;
    for (const std::string& word : launcher) line += QuotedWord(word) + " ";
    line += QuotedWord(WindowsPath(program));
    for (const std::string& word : arguments) line += " " + QuotedWord(word);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION info{};
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       folder.c_str(), &startup, &info)) {
      process_ = info.hProcess;
      CloseHandle(info.hThread);
    }
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    readers_[0] = std::thread([this, outRead] { Drain(outRead, result_.out); });
    readers_[1] = std::thread([this, errRead] { Drain(errRead, result_.err); });
  }
  ~CliProcess() {
    if (process_ != nullptr) TerminateProcess(process_, 1);
    Finish();
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  bool Started() const { return process_ != nullptr; }

  // Reads the child's output until its standard error holds `text` (true) or the child has
  // ended without it (false).
  bool WaitForError(const std::string& text) {
    for (DWORD waited = 0; waited < kHangLimitMs; waited += 10) {
      {
        std::lock_guard lock(mutex_);
        if (result_.err.find(text) != std::string::npos) return true;
      }
      if (process_ == nullptr || WaitForSingleObject(process_, 10) == WAIT_OBJECT_0) {
        for (std::thread& reader : readers_) {
          if (reader.joinable()) reader.join();
        }
        return result_.err.find(text) != std::string::npos;
      }
    }
    return false;
  }

  // Reads everything and waits for the child to end.
  CliResult Finish() {
    if (process_ != nullptr) {
      // A child that hangs is ended, so a broken stop fails its test instead of the suite
      // waiting for ever.
      if (WaitForSingleObject(process_, kHangLimitMs) != WAIT_OBJECT_0) {
        TerminateProcess(process_, 1);
        WaitForSingleObject(process_, INFINITE);
      } else {
        DWORD code = 0;
        if (GetExitCodeProcess(process_, &code)) result_.status = static_cast<int>(code);
      }
      CloseHandle(process_);
      process_ = nullptr;
    }
    for (std::thread& reader : readers_) {
      if (reader.joinable()) reader.join();
    }
    // A console program's text streams end lines with CR LF here; the words are the same.
    for (std::string* text : {&result_.out, &result_.err}) {
      std::string lines;
      for (std::size_t i = 0; i < text->size(); ++i) {
        if ((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n') continue;
        lines += (*text)[i];
      }
      *text = lines;
    }
    return result_;
  }

 private:
  void Drain(HANDLE pipe, std::string& target) {
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) && count > 0) {
      std::lock_guard lock(mutex_);
      target.append(buffer, count);
    }
    CloseHandle(pipe);
  }

  static constexpr DWORD kHangLimitMs = 60000;

  HANDLE process_ = nullptr;
  std::thread readers_[2];
  std::mutex mutex_;
  CliResult result_;
};

inline CliResult RunCli(const std::vector<std::string>& arguments, const std::string& folder,
                        bool unprivileged = false) {
  CliProcess process(arguments, folder, unprivileged);
  return process.Finish();
}

}  // namespace cli_test
