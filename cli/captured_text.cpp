#include "cli/captured_text.h"

// fopencookie: glibc. Windows: captured_text_win32.cpp.

namespace cli {

CapturedText::CapturedText(FILE* target) : target_(target) {
  cookie_io_functions_t functions{};
  functions.write = &CapturedText::Write;
  stream_ = fopencookie(this, "w", functions);
  if (stream_ != nullptr) setvbuf(stream_, nullptr, _IONBF, 0);
}

CapturedText::~CapturedText() {
  if (stream_ != nullptr) std::fclose(stream_);
}

const std::vector<std::string>& CapturedText::Lines() const { return lines_; }

ssize_t CapturedText::Write(void* cookie, const char* data, std::size_t size) {
  auto& self = *static_cast<CapturedText*>(cookie);
  const std::size_t written = std::fwrite(data, 1, size, self.target_);
  std::fflush(self.target_);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != '\n') {
      self.partial_ += data[i];
      continue;
    }
    self.lines_.push_back(std::move(self.partial_));
    self.partial_.clear();
  }
  // What the target refused is an error of this stream too, as it would be of the target's.
  return written == size ? static_cast<ssize_t>(size) : -1;
}

}  // namespace cli
