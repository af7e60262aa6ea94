// The programmer's inside, shared by the Programmer object and the connections the bus opens to
// it. Every member is guarded by `mutex`.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "platform/hid/provider.h"
#include "sim/programmer.h"

namespace sim {

using SimClock = std::chrono::steady_clock;

// An input report on its way to one read channel; it may be taken from `readyAt` on.
struct PendingReport {
  std::vector<std::uint8_t> bytes;
  SimClock::time_point readyAt;
};

// The input reports of one open read channel. Each channel has its own, as each handle to a
// HID device has its own report buffer.
using InputQueue = std::deque<PendingReport>;

// The device works through its commands one after another: each report it sends becomes ready
// a report delay (plus a write cycle for a write's acknowledgement) after the event before it.
// A report goes to the read channels open when the device makes it, so a channel opened later
// never sees replies to commands sent before it was opened, even ones not yet ready. A send
// never waits; readers wait for the ready times.
struct Programmer::State {
  explicit State(ProgrammerSettings initialSettings);

  // The link's side, called through the connections.
  bool ReceiveCommand(const std::uint8_t* report, std::size_t length);
  platform::hid::ReadStatus Read(InputQueue& queue, std::uint8_t* buffer, std::size_t capacity,
                                 std::size_t* length, std::stop_token stop);
  void AddReader(InputQueue& queue);
  void RemoveReader(InputQueue& queue);

  // The host's channels: when the last one closes after the host has sent a command, the
  // part's pass has ended and `onReleased` is called (outside the mutex).
  void Opened();
  void Closed();

  // The test's side.
  void Inject(std::vector<std::uint8_t> report);
  bool IsUnplugged() const;
  void Unplug();
  void SetOnReleased(std::function<void()> onReleased);

  const ProgrammerSettings settings;
  mutable std::mutex mutex;
  EepromImage eeprom;
  std::vector<ReceivedCommand> commands;
  unsigned waitingReads = 0;

 private:
  bool UnpluggedAt(SimClock::time_point now) const;
  bool CountReport(SimClock::time_point at);
  void Send(std::vector<std::uint8_t> report, SimClock::time_point readyAt);

  std::condition_variable_any changed_;
  std::uint64_t changes_ = 0;  // lets a waiting reader see that something was sent
  std::vector<InputQueue*> readers_;
  SimClock::time_point busyUntil_{};  // when the device has sent everything it was asked for
  unsigned reportsCounted_ = 0;       // commands received and reports sent, for the unplug
  std::optional<SimClock::time_point> unplugAt_;
  unsigned openChannels_ = 0;
  std::function<void()> onReleased_;
};

}  // namespace sim
