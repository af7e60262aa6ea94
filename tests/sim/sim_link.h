// Helpers for driving a simulated programmer through the provider interface, as the platform
// layer does.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/hid/provider.h"
#include "sim/bus.h"
#include "sim/programmer.h"

namespace sim_test {

using platform::hid::Connection;
using platform::hid::OpenResult;
using platform::hid::ReadStatus;
using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kRead = 0x56;
inline constexpr std::uint8_t kWrite = 0x12;

// A command report laid out as the system builds it.
inline Bytes Command(std::uint8_t command, std::uint8_t deviceAddress, std::uint8_t low,
                     std::uint8_t high, std::uint8_t count, const Bytes& data = {},
                     std::size_t length = 64) {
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

// Contents where every 4-byte window differs from the windows 0x100 bytes apart.
inline sim::EepromImage Pattern() {
  sim::EepromImage image;
  for (std::size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8) * 101);
  }
  return image;
}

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

// Blocks for the next report. Gives up (returning Stopped) only if nothing happens for a long
// time, so a fault shows as a failure rather than a hung test.
inline Reply Wait(Connection& connection) {
  std::stop_source giveUp;
  std::jthread watchdog([&giveUp](std::stop_token done) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait_for(lock, done, std::chrono::seconds(20), [] { return false; });
    if (!done.stop_requested()) giveUp.request_stop();
  });
  return Take(connection, giveUp.get_token());
}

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
