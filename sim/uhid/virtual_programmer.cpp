/*
 * Bridges a /dev/uhid device to the in-process programmer model over a simulated bus. Output
 * reports from the kernel go to the model on one connection, while a forwarding thread reads the
 * model's replies on another and sends them back as input reports. Both threads write to
 * /dev/uhid, so Send serializes them. The forwarder reports an unplug through an eventfd, which
 * Await polls beside the stop descriptor and /dev/uhid. Create comes before the serving loops, and
 * Destroy sends UHID_DESTROY at most once.
 */
#include "sim/uhid/virtual_programmer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "sim/uhid/uhid_node.h"

namespace sim::uhid {
namespace {

constexpr const char* kSysfsHidraw = "/sys/class/hidraw";
constexpr int kNodePollMs = 20;

}  // namespace

VirtualProgrammer::VirtualProgrammer(int uhidFd, const ProgrammerSettings& settings,
                                     unsigned reportBytes)
    : fd_(uhidFd),
      unplugFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      reportBytes_(reportBytes),
      programmer_(settings),
      incoming_(std::make_unique<uhid_event>()) {
  // The model is put on the bus first, because both connections and the forwarder reach it through
  // `path`.
  const std::string path = bus_.Add(programmer_);
  platform::hid::OpenResult result = platform::hid::OpenResult::Failed;
  toModel_ = bus_.Open(path, true, result);
  fromModel_ = bus_.Open(path, false, result);
  forwarder_ = std::jthread([this](std::stop_token stop) { ForwardReplies(stop); });
}

VirtualProgrammer::~VirtualProgrammer() {
  // The forwarder is stopped and joined before Destroy and close, so it can no longer write to fd_
  // once the device is gone or the descriptor is closed.
  forwarder_.request_stop();
  if (forwarder_.joinable()) forwarder_.join();
  Destroy();
  if (unplugFd_ >= 0) close(unplugFd_);
  close(fd_);
}

bool VirtualProgrammer::Send(const uhid_event& event) {
  std::lock_guard lock(sendMutex_);
  for (;;) {
    const ssize_t written = write(fd_, &event, sizeof event);
    // A write interrupted by a signal is retried; anything short of the whole event being written
    // is false.
    if (written < 0 && errno == EINTR) continue;
    return written == static_cast<ssize_t>(sizeof event);
  }
}

bool VirtualProgrammer::Create(const DeviceIdentity& identity, std::string& error) {
  auto event = std::make_unique<uhid_event>();
  if (!CreateEvent(identity, ProgrammerDescriptor(reportBytes_), *event)) {
    error = "the report descriptor does not fit the device record";
    return false;
  }
  if (!Send(*event)) {
    error = std::string("the kernel refused the device: ") + std::strerror(errno);
    return false;
  }
  created_ = true;
  return true;
}

void VirtualProgrammer::Destroy() {
  // The exchange makes the destroy happen once, even when the destructor, Serve and ServePart all
  // reach here; a device that was never created sends nothing.
  if (!created_ || destroyed_.exchange(true)) return;
  uhid_event event{};
  event.type = UHID_DESTROY;
  Send(event);
}

// The model's replies, as they become ready, go to the kernel as input reports. When the
// model unplugs, the main thread is told so that it destroys the device.
void VirtualProgrammer::ForwardReplies(std::stop_token stop) {
  if (!fromModel_) return;
  std::vector<std::uint8_t> report(kMaxReportBytes + 1);
  auto event = std::make_unique<uhid_event>();
  for (;;) {
    std::size_t length = 0;
    const platform::hid::ReadStatus status =
        fromModel_->Read(report.data(), report.size(), &length, stop);
    // Stopped comes from the destructor's request_stop. Gone means the model unplugged, and
    // writing 1 to the eventfd wakes Await on the main thread.
    if (status == platform::hid::ReadStatus::Stopped) return;
    if (status == platform::hid::ReadStatus::Gone) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t ignored = write(unplugFd_, &one, sizeof one);
      return;
    }
    InputEvent(report.data(), length, reportBytes_, *event);
    // Once the device has been destroyed, a late reply is dropped instead of being sent for a
    // device the kernel no longer has.
    if (!destroyed_) Send(*event);
  }
}

VirtualProgrammer::Wake VirtualProgrammer::Await(int stopFd, int timeoutMs) {
  for (;;) {
    pollfd fds[3] = {{stopFd, POLLIN, 0}, {unplugFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
    const int ready = poll(fds, 3, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    // Zero means the timeout passed; a poll failure other than EINTR ends serving like a stop.
    if (ready <= 0) return ready == 0 ? Wake::Timeout : Wake::Stopped;
    // Because of this order, a stop wins over a pending unplug, and both win over kernel events.
    if (fds[0].revents != 0) return Wake::Stopped;
    if (fds[1].revents != 0) {
      std::uint64_t count = 0;
      // Reading the counter clears the eventfd, so the unplug is reported once.
      [[maybe_unused]] const ssize_t ignored = read(unplugFd_, &count, sizeof count);
      return Wake::Unplugged;
    }
    if ((fds[2].revents & POLLIN) != 0) return Wake::Kernel;
    return Wake::Stopped;  // /dev/uhid failed
  }
}

void VirtualProgrammer::HandleKernelEvent() {
  uhid_event& event = *incoming_;
  const ssize_t got = read(fd_, &event, sizeof event);
  if (got <= 0) return;
  if (event.type == UHID_CLOSE) {
    // The kernel closes its side once the last hidraw handle is gone.
    released_ = released_ || commands_ > 0;
    return;
  }
  if (const auto report = OutputReport(event)) {
    ++commands_;
    // A report the model refuses (wrong length or ID, or after the unplug) is lost, as on a
    // device whose firmware drops it: the host's write has already succeeded.
    if (toModel_) toModel_->Write(report->data(), report->size());
    return;
  }
  auto answer = std::make_unique<uhid_event>();
  if (RefusalFor(event, *answer)) Send(*answer);
}

std::optional<std::string> VirtualProgrammer::AwaitHidrawNode(const std::string& phys, int stopFd,
                                                              std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (auto node = FindHidrawNode(kSysfsHidraw, phys)) {
      // The class entry comes first; wait for the device node itself too.
      if (access(node->c_str(), F_OK) == 0) return node;
    }
    // The deadline is checked after the lookup, so even a zero limit looks once.
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    switch (Await(stopFd, kNodePollMs)) {
      case Wake::Kernel:
        HandleKernelEvent();
        break;
      case Wake::Stopped:
      case Wake::Unplugged:
        return std::nullopt;
      case Wake::Timeout:
        break;
    }
  }
}

void VirtualProgrammer::Serve(int stopFd, void (*onUnplug)()) {
  for (;;) {
    switch (Await(stopFd, -1)) {
      case Wake::Kernel:
        HandleKernelEvent();
        break;
      case Wake::Unplugged:
        Destroy();
        // The forwarder returns after Gone and writes the eventfd only then, so this runs once per
        // object.
        if (onUnplug != nullptr) onUnplug();
        break;
      case Wake::Stopped:
        return;
      case Wake::Timeout:
        break;
    }
  }
}

VirtualProgrammer::PartEnd VirtualProgrammer::ServePart(int stopFd) {
  for (;;) {
    // Checked before each wait, so a UHID_CLOSE handled in the previous pass ends the part without
    // waiting for another event.
    if (released_) return PartEnd::Released;
    switch (Await(stopFd, -1)) {
      case Wake::Kernel:
        HandleKernelEvent();
        break;
      case Wake::Unplugged:
        Destroy();
        return PartEnd::Unplugged;
      case Wake::Stopped:
        return PartEnd::Stopped;
      case Wake::Timeout:
        break;
    }
  }
}

}  // namespace sim::uhid
