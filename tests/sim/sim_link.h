// Helpers for driving a simulated programmer through the provider interface, as the platform
// layer does.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/hid/provider.h"
#include "sim/bus.h"
#include "sim/programmer.h"
#include "support/patterns.h"

namespace sim_test {

using test_support::Pattern;

using platform::hid::Connection;
using platform::hid::OpenResult;
using platform::hid::ReadStatus;
using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kRead = 0x56;
inline constexpr std::uint8_t kWrite = 0x12;

// A command report laid out as the system builds it.
inline Bytes Command(std::uint8_t command, std::uint8_t deviceAddress, std::uint8_t low,
                     std::uint8_t high, std::uint8_t count, const Bytes& data = {},
                     std::size_t length = sim::kReportLength) {
  Bytes report(length, 0);
  report[1] = command;
  report[2] = deviceAddress;
  report[3] = low;
  report[4] = high;
  report[5] = count;
  for (std::size_t i = 0; i < data.size(); ++i) report[6 + i] = data[i];
  report[22] = 0x80;
  return report;
}

// Names parameterised cases after their `name` field, so test lists read well.
struct CaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    return info.param.name;
  }
};

// In the test files' own unnamed namespace, where their case tables live, so that GoogleTest
// prints a case by its name rather than as raw bytes.
namespace {
template <class Case>
  requires requires(const Case& c) { std::string_view(c.name); }
std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << c.name;
}
}  // namespace

struct Reply {
  ReadStatus status;
  Bytes bytes;
};

inline Reply Take(Connection& connection, std::stop_token stop) {
  Bytes buffer(128, 0xEE);
  std::size_t length = 0;
  const ReadStatus status = connection.Read(buffer.data(), buffer.size(), &length, stop);
  buffer.resize(status == ReadStatus::Report ? length : 0);
  return {status, std::move(buffer)};
}

// Takes a report that is waiting; never blocks.
inline Reply Poll(Connection& connection) {
  std::stop_source stopped;
  stopped.request_stop();
  return Take(connection, stopped.get_token());
}

// Requests a stop on `source` when the test is still running after a long while, so a read that
// never ends shows as a failure rather than a hung test.
class Watchdog {
 public:
  explicit Watchdog(std::stop_source source)
      : thread_([this, source](std::stop_token done) mutable {
          std::mutex mutex;
          std::condition_variable_any never;
          std::unique_lock lock(mutex);
          never.wait_for(lock, done, std::chrono::seconds(20), [] { return false; });
          if (done.stop_requested()) return;
          fired_ = true;
          source.request_stop();
        }) {}
  ~Watchdog() {
    thread_.request_stop();
    thread_.join();
    EXPECT_FALSE(fired_) << "a read did not end by itself";
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::atomic<bool> fired_ = false;
  std::jthread thread_;
};

// Blocks for the next report.
inline Reply Wait(Connection& connection) {
  std::stop_source giveUp;
  Watchdog watchdog(giveUp);
  return Take(connection, giveUp.get_token());
}

// A read on a thread of its own; constructed, it is blocked inside the programmer (or already
// finished), so the test can act on a pending read.
class PendingRead {
 public:
  PendingRead(const sim::Programmer& programmer, Connection& connection)
      : thread_([this, &connection] {
          reply_ = Take(connection, stop_.get_token());
          finished_ = true;
        }) {
    while (programmer.WaitingReads() == 0 && !finished_) std::this_thread::yield();
  }
  ~PendingRead() {
    if (thread_.joinable()) thread_.join();
  }
  PendingRead(const PendingRead&) = delete;
  PendingRead& operator=(const PendingRead&) = delete;

  void Stop() { stop_.request_stop(); }
  Reply Result() {
    thread_.join();
    return reply_;
  }

 private:
  std::stop_source stop_;
  Watchdog watchdog_{stop_};
  std::atomic<bool> finished_ = false;
  Reply reply_{ReadStatus::Gone, {}};
  std::thread thread_;
};

// A programmer on a bus of its own, opened for writing and for reading.
struct Rig {
  explicit Rig(sim::ProgrammerSettings settings = {}) : programmer(std::move(settings)) {
    path = bus.Add(programmer);
    writer = Open(true);
    reader = Open(false);
  }

  std::unique_ptr<Connection> Open(bool forWrite) {
    OpenResult result = OpenResult::Failed;
    auto connection = bus.Open(path, forWrite, result);
    EXPECT_EQ(result, OpenResult::Opened);
    EXPECT_NE(connection, nullptr);
    return connection;
  }

  bool Send(const Bytes& report) { return writer->Write(report.data(), report.size()); }

  sim::Programmer programmer;
  sim::SimulatedBus bus;
  std::string path;
  std::unique_ptr<Connection> writer;
  std::unique_ptr<Connection> reader;
};

inline sim::ProgrammerSettings Seeded(sim::ProgrammerSettings settings = {}) {
  settings.seed = Pattern();
  return settings;
}

}  // namespace sim_test
