// A text stream that passes everything on to another (standard error, under --json) and keeps
// the lines it carried, so that the end of a run can name its reason in the words it printed.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace cli {

class CapturedText {
 public:
  explicit CapturedText(FILE* target);
  ~CapturedText();
  CapturedText(const CapturedText&) = delete;
  CapturedText& operator=(const CapturedText&) = delete;

  // Unbuffered, so that its text keeps its place among what is written to the target directly.
  // Nothing when the stream could not be made: write to the target then.
  FILE* Stream() const { return stream_ != nullptr ? stream_ : target_; }
  // The complete lines written so far, without their line ends. On Windows the stream ends
  // here (its text is carried by a pipe and a thread): ask only after the run's last text.
  const std::vector<std::string>& Lines() const;

 private:
  static ssize_t Write(void* cookie, const char* data, std::size_t size);

  FILE* target_;
  mutable FILE* stream_ = nullptr;
  std::string partial_;
  std::vector<std::string> lines_;
#ifdef _WIN32
  // The pipe's reading end and the thread that carries its text on (captured_text_win32.cpp).
  int readEnd_ = -1;
  mutable std::thread carrier_;
#endif
};

}  // namespace cli
