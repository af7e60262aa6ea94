// The table's device on Linux: an interface registered with the stand-in in place of the
// system's, whose reads wait until the table delivers a report.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "contract/test_device.h"
#include "platform/hid/provider.h"

namespace contract {
namespace {

// The only path this provider lists, queries or opens; any other path is not found.
constexpr const char* kPath = "/dev/contract-device";

// Shared by the device and every connection opened on it, under one mutex. Deliver fills input for
// Read to take, and Write fills output for Received to take.
struct Queues {
  std::mutex mutex;
  std::condition_variable_any arrived;
  std::deque<Report> input;
  std::deque<Report> output;
};

class QueueConnection : public platform::hid::Connection {
 public:
  explicit QueueConnection(Queues& queues) : queues_(queues) {}

  // Copies the report into the output queue and always reports success.
  bool Write(const std::uint8_t* report, std::size_t length) override {
    std::lock_guard lock(queues_.mutex);
    queues_.output.emplace_back(report, report + length);
    return true;
  }

  platform::hid::ReadStatus Read(std::uint8_t* buffer, std::size_t capacity,
                                 std::size_t* length, std::stop_token stop) override {
    std::unique_lock lock(queues_.mutex);
    // The stop_token wait returns the predicate's value, so false means a stop came while the
    // input queue was still empty.
    if (!queues_.arrived.wait(lock, stop, [this] { return !queues_.input.empty(); })) {
      return platform::hid::ReadStatus::Stopped;
    }
    const Report report = std::move(queues_.input.front());
    queues_.input.pop_front();
    *length = std::min(capacity, report.size());
    std::copy_n(report.begin(), *length, buffer);
    return platform::hid::ReadStatus::Report;
  }

 private:
  Queues& queues_;
};

class StandInDevice : public TestDevice, public platform::hid::Provider {
 public:
  // The body runs after registration_ is constructed, so the provider is already registered when
  // kPath is opened here.
  StandInDevice() {
    read = CreateFileA(kPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    write = CreateFileA(kPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
  }
  ~StandInDevice() override {
    for (HANDLE handle : {read, write}) {
      if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
  }

  void Deliver(const Report& report) override {
    {
      std::lock_guard lock(queues_.mutex);
      queues_.input.push_back(report);
    }
    // Notifies after the lock is released; notify_all wakes every Read waiting on any connection.
    queues_.arrived.notify_all();
  }

  // Doesn't block; returns an empty Report when nothing has been written.
  Report Received() override {
    std::lock_guard lock(queues_.mutex);
    if (queues_.output.empty()) return {};
    Report report = std::move(queues_.output.front());
    queues_.output.pop_front();
    return report;
  }

  std::vector<std::string> List() override { return {kPath}; }
  // Reports both report lengths as kReportLength (64), with capabilities marked known.
  bool Query(const std::string& path, platform::hid::InterfaceInfo& info) override {
    if (path != kPath) return false;
    info.path = path;
    info.capsKnown = true;
    info.inputReportLength = kReportLength;
    info.outputReportLength = kReportLength;
    return true;
  }
  // The bool argument is ignored. Each call makes a new connection over the same queues, so writes
  // from all connections interleave in one output queue.
  std::unique_ptr<platform::hid::Connection> Open(const std::string& path, bool,
                                                  platform::hid::OpenResult& result) override {
    if (path != kPath) {
      result = platform::hid::OpenResult::NotFound;
      return nullptr;
    }
    result = platform::hid::OpenResult::Opened;
    return std::make_unique<QueueConnection>(queues_);
  }

 private:
  // Declared before the handles are opened, so that it outlives every read.
  Queues queues_;
  platform::hid::ScopedProviderRegistration registration_{*this};
};

}  // namespace

std::unique_ptr<TestDevice> OpenTestDevice() { return std::make_unique<StandInDevice>(); }

std::string MissingDevicePath() { return "/dev/no-such-device"; }

}  // namespace contract
