// One open hidraw device node as a Connection; built on a plain file descriptor so that the
// report framing and the blocking read can be exercised on a socket pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "platform/hid/provider.h"

namespace platform::hid {

class HidrawConnection : public Connection {
 public:
  // Takes `fd` over (closing it also on failure). `numberedReports`: the device sends each
  // input report with its ID byte first. Null when the stop wake-up cannot be set up.
  static std::unique_ptr<HidrawConnection> Create(int fd, bool numberedReports);
  ~HidrawConnection() override;
  HidrawConnection(const HidrawConnection&) = delete;
  HidrawConnection& operator=(const HidrawConnection&) = delete;

  bool Write(const std::uint8_t* report, std::size_t length) override;
  ReadStatus Read(std::uint8_t* buffer, std::size_t capacity, std::size_t* length,
                  std::stop_token stop) override;

 private:
  HidrawConnection(int fd, int wakeFd, bool numberedReports);
  void Wake();
  void ClearWake();
  // One read(): Report (ID byte in front) or Gone; empty when nothing was there after all.
  std::optional<ReadStatus> TakeReport(std::uint8_t* buffer, std::size_t capacity,
                                       std::size_t* length);

  int fd_;
  int wakeFd_;  // eventfd a stop request writes to, so that a blocked poll() returns
  bool numberedReports_;
  std::vector<std::uint8_t> received_;  // the ID byte slot, then room for the largest report
};

}  // namespace platform::hid
