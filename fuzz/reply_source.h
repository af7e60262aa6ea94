// A programmer whose replies are the fuzzer's bytes, registered with the stand-in in place of the
// system's HID interfaces. Each reply is a frame: a byte whose top two bits say how it comes
// (ReplyTiming), a length byte, then that many report bytes (fewer when the input ends). When
// the frames run out (or kMaxReplies were served) the programmer is unplugged, so every pass
// ends.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/hid/provider.h"

namespace fuzz {

enum class ReplyTiming : std::uint8_t {
  Waiting = 0,    // already there when the read starts
  Later = 1,      // arrives while the read waits
  Silent = 2,     // never comes: the read waits until it is cancelled
  Unplugged = 3,  // the device is gone from here on
};

class ReplySource : public platform::hid::Provider {
 public:
  static constexpr std::uint16_t kVendorId = 0x1209;
  static constexpr std::uint16_t kProductId = 0x0001;
  // Each silence costs a reply limit and each late reply a thread of the stand-in's: past these
  // counts the device goes away, so that every input runs in milliseconds. A whole 2 KiB pass
  // in 16-byte replies takes 128.
  static constexpr int kMaxSilences = 4;
  static constexpr int kMaxReplies = 256;

  // Reports of the given lengths (report-ID byte included); requests are checked against the
  // range first to last of a pass in the 24C16 addressing form. `onReadStarted` is called as
  // each read for a reply starts (one per reply the reader waits for), under the source's lock.
  ReplySource(const std::uint8_t* frames, std::size_t size, std::uint16_t inputLength,
              std::uint16_t outputLength, std::uint16_t first, std::uint16_t last,
              std::function<void()> onReadStarted);

  // Whether the device is gone (unplugged, or no frames left).
  bool Gone() const;

  std::vector<std::string> List() override;
  bool Query(const std::string& path, platform::hid::InterfaceInfo& info) override;
  std::unique_ptr<platform::hid::Connection> Open(const std::string& path, bool forWrite,
                                                  platform::hid::OpenResult& result) override;

 private:
  class Channel;
  struct Frame {
    ReplyTiming timing = ReplyTiming::Unplugged;
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
  };

  bool Write(const std::uint8_t* report, std::size_t length);
  platform::hid::ReadStatus Read(std::uint8_t* buffer, std::size_t capacity, std::size_t* length,
                                 std::stop_token stop);
  bool NextFrame(Frame& frame);  // false when none is left
  static void Copy(const Frame& frame, std::uint8_t* buffer, std::size_t capacity,
                   std::size_t* length);

  const std::uint8_t* const data_;
  const std::size_t size_;
  const std::uint16_t inputLength_;
  const std::uint16_t outputLength_;
  const std::uint16_t first_;
  const std::uint16_t last_;
  const std::function<void()> onReadStarted_;

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::size_t offset_ = 0;
  bool gone_ = false;
  int silences_ = 0;
  int replies_ = 0;
  // A read that found nothing waiting goes on waiting: the stand-in reads again on a thread of
  // its own, and that read gets the frame the first one saw.
  bool waitingRead_ = false;
  Frame owed_;
};

}  // namespace fuzz
