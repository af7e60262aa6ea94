// Windows has no stream over a function: the stream writes into a pipe, and a thread carries
// what arrives on to the target, keeping its lines.
#include <fcntl.h>
#include <io.h>

#include "cli/captured_text.h"

namespace cli {
namespace {

constexpr unsigned kPipeBytes = 4096;

}  // namespace

CapturedText::CapturedText(FILE* target) : target_(target) {
  int ends[2];
  if (::_pipe(ends, kPipeBytes, _O_BINARY) != 0) return;
  stream_ = ::_fdopen(ends[1], "wb");
  if (stream_ == nullptr) {
    ::_close(ends[0]);
    ::_close(ends[1]);
    return;
  }
  setvbuf(stream_, nullptr, _IONBF, 0);
  readEnd_ = ends[0];
  carrier_ = std::thread([this] {
    char buffer[512];
    int got;
    while ((got = ::_read(readEnd_, buffer, sizeof buffer)) > 0) {
      Write(this, buffer, static_cast<std::size_t>(got));
    }
  });
}

CapturedText::~CapturedText() {
  Lines();
  if (readEnd_ >= 0) ::_close(readEnd_);
}

const std::vector<std::string>& CapturedText::Lines() const {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (carrier_.joinable()) carrier_.join();
  return lines_;
}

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
  return written == size ? static_cast<ssize_t>(size) : -1;
}

}  // namespace cli
