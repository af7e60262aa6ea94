/*
 * Stands in for a HID programmer. List offers one path, Query answers it with fixed ids and the
 * given report lengths, and Open returns a Channel that forwards Write and Read back to this
 * source. Write checks each request's addressing against the pass's range. Read serves the input's
 * frames, one per new read, according to their timing. It marks the source gone when the frames
 * run out, when a limit is passed, or when a frame says Unplugged. The changing state is kept
 * under mutex_, so Gone can be asked from another thread.
 */
#include "fuzz/reply_source.h"

#include <algorithm>
#include <cstring>

#include "fuzz/check.h"

namespace fuzz {
namespace {

constexpr const char* kPath = "/dev/fuzz-programmer";

// Command report bytes (see docs/protocol.md).
constexpr std::size_t kCommandHeader = 6;
constexpr std::size_t kTrailerOffset = 22;

}  // namespace

// A Channel keeps a reference to its source, so the source must outlive every connection Open
// returned.
class ReplySource::Channel : public platform::hid::Connection {
 public:
  explicit Channel(ReplySource& source) : source_(source) {}
  bool Write(const std::uint8_t* report, std::size_t length) override {
    return source_.Write(report, length);
  }
  platform::hid::ReadStatus Read(std::uint8_t* buffer, std::size_t capacity, std::size_t* length,
                                 std::stop_token stop) override {
    return source_.Read(buffer, capacity, length, std::move(stop));
  }

 private:
  ReplySource& source_;
};

ReplySource::ReplySource(const std::uint8_t* frames, std::size_t size, std::uint16_t inputLength,
                         std::uint16_t outputLength, std::uint16_t first, std::uint16_t last,
                         std::function<void()> onReadStarted)
    : data_(frames),
      size_(size),
      inputLength_(inputLength),
      outputLength_(outputLength),
      first_(first),
      last_(last),
      onReadStarted_(std::move(onReadStarted)) {}

bool ReplySource::Gone() const {
  std::lock_guard lock(mutex_);
  return gone_;
}

std::vector<std::string> ReplySource::List() { return {kPath}; }

bool ReplySource::Query(const std::string& path, platform::hid::InterfaceInfo& info) {
  if (path != kPath) return false;
  info.path = path;
  info.vendorId = kVendorId;
  info.productId = kProductId;
  info.capsKnown = true;
  info.inputReportLength = inputLength_;
  info.outputReportLength = outputLength_;
  return true;
}

std::unique_ptr<platform::hid::Connection> ReplySource::Open(const std::string& path, bool,
                                                             platform::hid::OpenResult& result) {
  if (path != kPath) {
    result = platform::hid::OpenResult::NotFound;
    return nullptr;
  }
  result = platform::hid::OpenResult::Opened;
  return std::make_unique<Channel>(*this);
}

// Every request names addresses of the pass's range only, 1 to 16 of them.
bool ReplySource::Write(const std::uint8_t* report, std::size_t length) {
  std::lock_guard lock(mutex_);
  FUZZ_REQUIRE(length == outputLength_, "a write of %zu bytes to %u-byte reports", length,
               outputLength_);
  if (length >= kCommandHeader) {
    // The low 8 address bits come from report[3], the top 3 from bits 1-3 of report[2]. For
    // example, 0xA6 and 0x10 give (0x53 & 7) << 8 | 0x10 = 0x310, and 0xA6 & 0xF1 is 0xA0 as
    // required.
    const unsigned address = report[3] | ((report[2] >> 1) & 0x7u) << 8;
    const unsigned count = report[5];
    FUZZ_REQUIRE(report[4] == 0 && (report[2] & 0xF1) == 0xA0, "device address byte %02X %02X",
                 report[2], report[4]);
    // With the range of an image without data (first 0x7FFF, last 0), every request fails this
    // check, so such a pass must send none.
    FUZZ_REQUIRE(count >= 1 && count <= 16 && address >= first_ &&
                     address + count - 1 <= last_,
                 "a request for %u bytes at 0x%03X in a pass of 0x%03X-0x%03X", count, address,
                 first_, last_);
  }
  // Only reports long enough to hold byte 22 have their trailer checked.
  if (length > kTrailerOffset) {
    FUZZ_REQUIRE(report[kTrailerOffset] == 0x80, "trailer %02X", report[kTrailerOffset]);
  }
  // Once the device is gone, writes still get checked but report failure.
  return !gone_;
}

bool ReplySource::NextFrame(Frame& frame) {
  // A frame needs both header bytes; a single trailing byte ends the frames.
  if (offset_ + 2 > size_) return false;
  frame.timing = static_cast<ReplyTiming>(data_[offset_] >> 6);
  const std::size_t wanted = data_[offset_ + 1];
  offset_ += 2;
  frame.bytes = data_ + offset_;
  // A length byte past the input's end is cut short. For example, 0x40, 5 with 3 bytes left gives
  // a Later frame of 3 bytes.
  frame.length = std::min(wanted, size_ - offset_);
  offset_ += frame.length;
  return true;
}

void ReplySource::Copy(const Frame& frame, std::uint8_t* buffer, std::size_t capacity,
                       std::size_t* length) {
  *length = std::min(frame.length, capacity);
  std::memcpy(buffer, frame.bytes, *length);
}

platform::hid::ReadStatus ReplySource::Read(std::uint8_t* buffer, std::size_t capacity,
                                            std::size_t* length, std::stop_token stop) {
  using platform::hid::ReadStatus;
  std::unique_lock lock(mutex_);
  FUZZ_REQUIRE(capacity == inputLength_, "a read of %zu bytes from %u-byte reports", capacity,
               inputLength_);
  // Gone lasts: every later read ends the same way without taking a frame.
  if (gone_) return ReadStatus::Gone;

  // The stand-in's second read of one ReadFile: it waits on a thread of its own.
  if (waitingRead_) {
    waitingRead_ = false;
    if (owed_.timing == ReplyTiming::Later && !stop.stop_requested()) {
      Copy(owed_, buffer, capacity, length);
      return ReadStatus::Report;
    }
    // Silent, or cancelled before the reply came: nothing until the read is asked to stop.
    changed_.wait(lock, stop, [] { return false; });
    return ReadStatus::Stopped;
  }

  // A new read: what is waiting is taken at once; otherwise the read goes on waiting.
  if (onReadStarted_) onReadStarted_();
  Frame frame;
  // replies_ rises on every new read, so read 257 ends the pass even with frames left. Only Silent
  // frames raise silences_, so the fifth one unplugs the device.
  if (++replies_ > kMaxReplies || !NextFrame(frame) || frame.timing == ReplyTiming::Unplugged ||
      (frame.timing == ReplyTiming::Silent && ++silences_ > kMaxSilences)) {
    gone_ = true;
    return ReadStatus::Gone;
  }
  if (frame.timing == ReplyTiming::Waiting) {
    Copy(frame, buffer, capacity, length);
    return ReadStatus::Report;
  }
  // The first read returns with nothing, and the frame waits in owed_ for the follow-up read.
  waitingRead_ = true;
  owed_ = frame;
  return ReadStatus::Stopped;
}

}  // namespace fuzz
