// A read that is cancelled has ended before ReadReport returns: the limit's cancel and Stop's
// cancel only ask, as on Windows, and a reply can still complete the read after the ask.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "hid/hid_app.h"
#include "support/simulated_link.h"

namespace {

constexpr WORD kVendor = 0x1209;
constexpr WORD kProduct = 0x0001;
constexpr BYTE kCanary = 0xC5;
constexpr BYTE kLateTag = 0x81;

// A programmer whose reply is on its way when the read is cancelled: the read only ends once
// the test lets the reply through, and then ends with it.
class LateReplyDevice : public platform::hid::Provider {
 public:
  // Blocks until a read has been asked to stop.
  void WaitForCancel() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return cancelSeen_; });
  }
  // Lets the reply through once `ready` holds, or after `patience` at the latest.
  template <typename Ready>
  void ReleaseReplyWhen(Ready ready, std::chrono::milliseconds patience) {
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    while (!ready() && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }
  // Blocks until the reply has been written into the reader's buffer.
  void WaitForReplyWritten() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return replyWritten_; });
  }
  void Deliver(BYTE tag) {
    {
      std::lock_guard lock(mutex_);
      waiting_.push_back(tag);
    }
    changed_.notify_all();
  }

  std::vector<std::string> List() override { return {kPath}; }
  bool Query(const std::string& path, platform::hid::InterfaceInfo& info) override {
    info.path = path;
    info.vendorId = kVendor;
    info.productId = kProduct;
    info.capsKnown = true;
    info.inputReportLength = 64;
    info.outputReportLength = 64;
    return path == kPath;
  }
  std::unique_ptr<platform::hid::Connection> Open(const std::string&, bool,
                                                  platform::hid::OpenResult& result) override {
    result = platform::hid::OpenResult::Opened;
    return std::make_unique<Channel>(*this);
  }

 private:
  static constexpr const char* kPath = "/dev/late-reply";

  class Channel : public platform::hid::Connection {
   public:
    explicit Channel(LateReplyDevice& device) : device_(device) {}
    bool Write(const std::uint8_t*, std::size_t) override { return true; }
    platform::hid::ReadStatus Read(std::uint8_t* buffer, std::size_t capacity,
                                   std::size_t* length, std::stop_token stop) override {
      std::unique_lock lock(device_.mutex_);
      const auto reply = [&](BYTE tag) {
        std::fill_n(buffer, capacity, BYTE{0});
        buffer[1] = 0x56;
        buffer[2] = tag;
        *length = capacity;
        return platform::hid::ReadStatus::Report;
      };
      if (!device_.waiting_.empty()) {
        const BYTE tag = device_.waiting_.front();
        device_.waiting_.erase(device_.waiting_.begin());
        return reply(tag);
      }
      // The look at the read's start finds nothing, as do reads after the one under test.
      if (!device_.lookedOnce_ || device_.cancelSeen_) {
        device_.lookedOnce_ = true;
        return platform::hid::ReadStatus::Stopped;
      }
      // The pending read: its cancel may have been asked before the reader thread got here.
      device_.changed_.wait(lock, stop, [] { return false; });
      device_.cancelSeen_ = true;
      device_.changed_.notify_all();
      device_.changed_.wait(lock, [this] { return device_.released_; });
      const auto status = reply(kLateTag);
      device_.replyWritten_ = true;
      device_.changed_.notify_all();
      return status;
    }

   private:
    LateReplyDevice& device_;
  };

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<BYTE> waiting_;
  bool lookedOnce_ = false;
  bool cancelSeen_ = false;
  bool released_ = false;
  bool replyWritten_ = false;
};

TEST(CancelledRead, AReplyThatBeatsTheCancelLandsBeforeReadReportReturns) {
  test_support::ShortWaits shortWaits;  // the limit runs out at once
  LateReplyDevice device;
  platform::hid::ScopedProviderRegistration registration(device);
  CHidApp hid;
  ASSERT_TRUE(hid.OpenDevice(kVendor, kProduct));

  std::array<BYTE, 64> buffer{};
  std::array<BYTE, 64> taken{};
  std::atomic<bool> returned = false;
  DWORD length = 99;
  std::thread worker([&] {
    length = hid.ReadReport(buffer.data());
    taken = buffer;
    // The buffer is the caller's again, as a reply buffer on the worker's stack is: it is
    // reused at once.
    buffer.fill(kCanary);
    returned = true;
  });
  device.WaitForCancel();
  // Had ReadReport returned with its read still pending, the reply now completes that read
  // into the buffer its caller has moved on with.
  device.ReleaseReplyWhen([&] { return returned.load(); }, std::chrono::milliseconds(500));
  worker.join();
  device.WaitForReplyWritten();

  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](BYTE b) { return b == kCanary; }))
      << "the cancelled read completed into the buffer after ReadReport had returned";
  // The reply that completed the read is taken, not lost, with the length it came with.
  EXPECT_EQ(length, 64u);
  EXPECT_EQ(taken[2], kLateTag);
  EXPECT_EQ(hid.m_bConnected, 1);

  // The record and the event serve the next read as if nothing had happened.
  device.Deliver(0x90);
  EXPECT_EQ(hid.ReadReport(buffer.data()), 64u);
  EXPECT_EQ(buffer[2], 0x90);
}

TEST(CancelledRead, StopsCancelEndsAWaitingReadWithoutItsLimitRunningOut) {
  // Full-length waits: a read that ran out its 5-second limit would leave the link open; one
  // that Stop's cancel ended closes it, as the pass is over.
  sim::ProgrammerSettings settings;
  settings.silent = true;
  sim::Programmer programmer(settings);
  sim::SimulatedBus bus;
  bus.Add(programmer);
  platform::hid::ScopedProviderRegistration registration(bus);
  CHidApp hid;
  ASSERT_TRUE(hid.OpenDevice(kVendor, kProduct));

  BYTE buffer[64] = {};
  DWORD length = 99;
  std::thread worker([&] { length = hid.ReadReport(buffer); });
  while (programmer.WaitingReads() == 0) std::this_thread::yield();
  hid.CancelPendingRead();  // from another thread than the reader's, as the dialog's Stop
  worker.join();

  EXPECT_EQ(length, 0u);
  EXPECT_EQ(hid.m_bConnected, 0) << "the read waited out its limit: it was never cancelled";
  EXPECT_FALSE(IsHandleOpen(hid.m_hRead));
}

}  // namespace
