// A text stream that passes everything on to another (standard error, under --json) and keeps
// the lines it carried, so that the end of a run can name its reason in the words it printed.
#pragma once

#include <cstdio>
#include <string>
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
  // The complete lines written so far, without their line ends.
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  static ssize_t Write(void* cookie, const char* data, std::size_t size);

  FILE* target_;
  FILE* stream_ = nullptr;
  std::string partial_;
  std::vector<std::string> lines_;
};

}  // namespace cli
