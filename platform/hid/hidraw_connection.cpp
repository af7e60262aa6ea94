#include "platform/hid/hidraw_connection.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::hid {
namespace {

// The kernel hands out no report longer than this (HID_MAX_BUFFER_SIZE).
constexpr std::size_t kLargestReport = 16384;

}  // namespace

std::unique_ptr<HidrawConnection> HidrawConnection::Create(int fd, bool numberedReports) {
  const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<HidrawConnection>(new HidrawConnection(fd, wakeFd, numberedReports));
}

HidrawConnection::HidrawConnection(int fd, int wakeFd, bool numberedReports)
    : fd_(fd), wakeFd_(wakeFd), numberedReports_(numberedReports), received_(1 + kLargestReport) {}

HidrawConnection::~HidrawConnection() {
  close(wakeFd_);
  close(fd_);
}

// hidraw takes the report number as the first byte of every write, 0 for a device that numbers
// no reports (the driver then leaves that byte out on the wire): exactly the layout our callers
// use, so the report goes out as it is.
bool HidrawConnection::Write(const std::uint8_t* report, std::size_t length) {
  if (report == nullptr || length == 0) {
    return false;
  }
  for (;;) {
    const ssize_t written = write(fd_, report, length);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    return written >= 0 && static_cast<std::size_t>(written) == length;
  }
}

ReadStatus HidrawConnection::Read(std::uint8_t* buffer, std::size_t capacity, std::size_t* length,
                                  std::stop_token stop) {
  if (length != nullptr) {
    *length = 0;
  }
  std::stop_callback wakeOnStop(stop, [this] { Wake(); });
  for (;;) {
    // A report already waiting wins over a stop request: a stopped token makes this a poll.
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int timeout = stop.stop_requested() ? 0 : -1;
    const int ready = poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return ReadStatus::Gone;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      if (const std::optional<ReadStatus> taken = TakeReport(buffer, capacity, length)) {
        return *taken;
      }
    } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      return ReadStatus::Gone;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      ClearWake();
    }
    // Checked after clearing, so a wake-up is never consumed without its stop being seen.
    if (stop.stop_requested()) {
      return ReadStatus::Stopped;
    }
  }
}

std::optional<ReadStatus> HidrawConnection::TakeReport(std::uint8_t* buffer, std::size_t capacity,
                                                       std::size_t* length) {
  // hidraw hands out a numbered report with its ID byte and an unnumbered one without any:
  // read behind a spare first byte and put a 0 there when the device numbers no reports.
  std::uint8_t* const target = numberedReports_ ? received_.data() : received_.data() + 1;
  const ssize_t got = read(fd_, target, kLargestReport);
  if (got < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      return std::nullopt;
    }
    return ReadStatus::Gone;  // EIO or ENODEV once the device is unplugged
  }
  if (got == 0) {
    return ReadStatus::Gone;  // end of file: the other end hung up
  }
  std::size_t reportLength = static_cast<std::size_t>(got);
  if (!numberedReports_) {
    received_[0] = 0;
    ++reportLength;
  }
  const std::size_t copied = std::min(reportLength, capacity);
  if (copied > 0) {
    std::memcpy(buffer, received_.data(), copied);
  }
  if (length != nullptr) {
    *length = copied;
  }
  return ReadStatus::Report;
}

void HidrawConnection::Wake() {
  const std::uint64_t one = 1;
  // Can only fail when the counter is near overflow, and then a wake-up is pending anyway.
  [[maybe_unused]] const ssize_t ignored = write(wakeFd_, &one, sizeof one);
}

void HidrawConnection::ClearWake() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t ignored = read(wakeFd_, &count, sizeof count);
}

}  // namespace platform::hid
