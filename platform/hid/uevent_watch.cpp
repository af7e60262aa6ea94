/*
 * WatchUevents binds a netlink socket to the kernel's uevent group, and the returned UeventWatch
 * owns that socket and closes it. Messages queue up from the moment the socket is bound, so a
 * watch made before listing interfaces misses no plug. Wait first drains every queued message
 * without blocking and returns true if any was an add or remove for the subsystem. Otherwise it
 * polls until data arrives or the deadline passes, then drains again.
 */
#include "platform/hid/uevent_watch.h"

#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform::hid {
namespace {

// The kernel's own multicast group of the uevent family; udev's rebroadcast is another.
constexpr unsigned kKernelGroup = 1;
// Far above one uevent (the kernel's buffer for one is 2 KiB).
constexpr std::size_t kMessageSize = 8192;

class UeventWatch : public PlugWatch {
 public:
  UeventWatch(int fd, std::string subsystem) : fd_(fd), subsystem_(std::move(subsystem)) {}
  ~UeventWatch() override { close(fd_); }
  UeventWatch(const UeventWatch&) = delete;
  UeventWatch& operator=(const UeventWatch&) = delete;

  bool Wait(std::chrono::steady_clock::time_point until) override {
    for (;;) {
      if (TakeWaiting()) return true;
      // Rounding up means a deadline 0.3 ms away still polls for 1 ms instead of giving up early.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd socket{fd_, POLLIN, 0};
      // poll takes int milliseconds; capping at 60 s keeps the value in range, and the loop simply
      // polls again.
      const int limit = static_cast<int>(std::min<long long>(left.count(), 60000));
      if (poll(&socket, 1, limit) < 0 && errno != EINTR) return false;
    }
  }

 private:
  // Reads every message waiting; true when one of them told of a plug.
  bool TakeWaiting() {
    bool plugged = false;
    for (;;) {
      // MSG_DONTWAIT turns an empty queue into an error return (EAGAIN), which ends the drain with
      // the flag gathered so far.
      const ssize_t got = recv(fd_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
      if (got < 0 && errno == EINTR) continue;
      // ENOBUFS: messages were lost, so something may have changed.
      if (got < 0) return plugged || errno == ENOBUFS;
      plugged |= IsPlugEvent(std::string_view(buffer_.data(), static_cast<std::size_t>(got)),
                             subsystem_);
    }
  }

  int fd_;
  std::string subsystem_;
  std::vector<char> buffer_ = std::vector<char>(kMessageSize);
};

}  // namespace

bool IsPlugEvent(std::string_view message, std::string_view subsystem) {
  // The action is the text before the first '@'. The first SUBSYSTEM= field decides:
  // "add@/x\0SUBSYSTEM=hidraw\0" matches "hidraw", but "change@…" never does.
  const std::size_t at = message.find('@');
  if (at == std::string_view::npos) return false;
  const std::string_view action = message.substr(0, at);
  if (action != "add" && action != "remove") return false;
  std::string_view rest = message;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    const std::string_view field = rest.substr(0, end);
    if (field.starts_with("SUBSYSTEM=")) return field.substr(10) == subsystem;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return false;
}

std::unique_ptr<PlugWatch> WatchUevents(std::string subsystem, std::string& error) {
  const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
  if (fd < 0) {
    error = std::string("cannot hear the kernel's device events: ") + std::strerror(errno);
    return nullptr;
  }
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  // nl_pid stays 0, so the kernel picks the socket's port id.
  address.nl_groups = kKernelGroup;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = std::string("cannot hear the kernel's device events: ") + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  return std::make_unique<UeventWatch>(fd, std::move(subsystem));
}

}  // namespace platform::hid
