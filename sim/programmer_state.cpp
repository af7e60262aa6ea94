#include "sim/programmer_state.h"

#include <algorithm>
#include <utility>

#include "sim/command_execution.h"

namespace sim {
namespace {

using platform::hid::ReadStatus;
using std::chrono::milliseconds;

EepromImage InitialContents(const ProgrammerSettings& settings) {
  if (settings.seed) return *settings.seed;
  EepromImage contents;
  contents.fill(settings.fill);
  return contents;
}

}  // namespace

Programmer::State::State(ProgrammerSettings initialSettings)
    : settings(std::move(initialSettings)), eeprom(InitialContents(settings)) {
  if (settings.unplugAfterReports == 0u) unplugAt_ = SimClock::now();
}

bool Programmer::State::UnpluggedAt(SimClock::time_point now) const {
  return unplugAt_ && now >= *unplugAt_;
}

bool Programmer::State::IsUnplugged() const {
  std::lock_guard lock(mutex);
  return UnpluggedAt(SimClock::now());
}

// One more report over the link, happening at `at`. False once the link has failed by then:
// the report is lost.
bool Programmer::State::CountReport(SimClock::time_point at) {
  if (unplugAt_) return false;
  ++reportsCounted_;
  if (settings.unplugAfterReports && reportsCounted_ >= *settings.unplugAfterReports) {
    unplugAt_ = at;
  }
  return true;
}

void Programmer::State::Send(std::vector<std::uint8_t> report, SimClock::time_point readyAt) {
  for (InputQueue* queue : readers_) queue->push_back({report, readyAt});
  busyUntil_ = readyAt;
}

bool Programmer::State::ReceiveCommand(const std::uint8_t* report, std::size_t length) {
  std::lock_guard lock(mutex);
  const auto now = SimClock::now();
  if (UnpluggedAt(now)) return false;
  // As the HID driver does: exactly one report of the declared length, with report ID 0 since
  // the device numbers no reports.
  if (report == nullptr || length != settings.outputReportLength || length == 0 || report[0] != 0) {
    return false;
  }
  commands.push_back({std::vector<std::uint8_t>(report, report + length)});

  // The command itself crosses the wire in a frame of its own before the device takes it, as
  // each reply does after it: a request costs two frames at least.
  auto at = std::max(now, busyUntil_) + milliseconds(settings.reportDelayMs);
  busyUntil_ = at;
  if (CountReport(at) && !settings.silent) {
    CommandOutcome outcome = ExecuteCommand(report, length, eeprom, settings);
    bool first = true;
    for (auto& reply : outcome.replies) {
      at += milliseconds(settings.reportDelayMs);
      if (first && outcome.waitsForWriteCycle) at += milliseconds(settings.writeDelayMs);
      first = false;
      if (!CountReport(at)) break;
      Send(std::move(reply), at);
    }
  }
  // Also when nothing was sent: the command may have ended the link.
  ++changes_;
  changed_.notify_all();
  return true;
}

void Programmer::State::Inject(std::vector<std::uint8_t> report) {
  std::lock_guard lock(mutex);
  const auto now = SimClock::now();
  if (UnpluggedAt(now)) return;
  const auto at = std::max(now, busyUntil_) + milliseconds(settings.reportDelayMs);
  if (!CountReport(at)) return;
  Send(std::move(report), at);
  ++changes_;
  changed_.notify_all();
}

ReadStatus Programmer::State::Read(InputQueue& queue, std::uint8_t* buffer, std::size_t capacity,
                                   std::size_t* length, std::stop_token stop) {
  if (length != nullptr) *length = 0;
  std::unique_lock lock(mutex);
  for (;;) {
    const auto now = SimClock::now();
    // Reports that reached the channel before the link failed can still be taken.
    if (!queue.empty() && queue.front().readyAt <= now) {
      const auto& bytes = queue.front().bytes;
      const std::size_t taken = std::min(capacity, bytes.size());
      std::copy_n(bytes.begin(), taken, buffer);
      if (length != nullptr) *length = taken;
      queue.pop_front();
      return ReadStatus::Report;
    }
    if (UnpluggedAt(now)) return ReadStatus::Gone;
    if (stop.stop_requested()) return ReadStatus::Stopped;

    // Wake for the next report's ready time, the unplug, anything sent meanwhile, or the stop.
    std::optional<SimClock::time_point> wakeAt = unplugAt_;
    if (!queue.empty()) {
      wakeAt = wakeAt ? std::min(*wakeAt, queue.front().readyAt) : queue.front().readyAt;
    }
    const std::uint64_t seen = changes_;
    const auto somethingSent = [&] { return changes_ != seen; };
    ++waitingReads;
    if (wakeAt) {
      changed_.wait_until(lock, stop, *wakeAt, somethingSent);
    } else {
      changed_.wait(lock, stop, somethingSent);
    }
    --waitingReads;
  }
}

void Programmer::State::Opened() {
  std::lock_guard lock(mutex);
  ++openChannels_;
}

void Programmer::State::Closed() {
  std::function<void()> released;
  {
    std::lock_guard lock(mutex);
    if (--openChannels_ == 0 && !commands.empty()) released = onReleased_;
  }
  if (released) released();
}

void Programmer::State::Unplug() {
  std::lock_guard lock(mutex);
  if (!unplugAt_) unplugAt_ = SimClock::now();
  ++changes_;
  changed_.notify_all();
}

void Programmer::State::SetOnReleased(std::function<void()> onReleased) {
  std::lock_guard lock(mutex);
  onReleased_ = std::move(onReleased);
}

void Programmer::State::AddReader(InputQueue& queue) {
  std::lock_guard lock(mutex);
  readers_.push_back(&queue);
}

void Programmer::State::RemoveReader(InputQueue& queue) {
  std::lock_guard lock(mutex);
  std::erase(readers_, &queue);
}

}  // namespace sim
