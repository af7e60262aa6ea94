// The channels the simulated bus opens: to a programmer, or to a device that never answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>

#include "platform/hid/provider.h"
#include "sim/programmer_state.h"

namespace sim {

// A write or read channel to a programmer. A read channel receives the reports the programmer
// sends while it is open. It keeps the programmer's state alive, whatever is destroyed first.
class ProgrammerConnection : public platform::hid::Connection {
 public:
  ProgrammerConnection(std::shared_ptr<Programmer::State> state, bool forWrite);
  ~ProgrammerConnection() override;
  ProgrammerConnection(const ProgrammerConnection&) = delete;
  ProgrammerConnection& operator=(const ProgrammerConnection&) = delete;

  bool Write(const std::uint8_t* report, std::size_t length) override;
  platform::hid::ReadStatus Read(std::uint8_t* buffer, std::size_t capacity, std::size_t* length,
                                 std::stop_token stop) override;

 private:
  std::shared_ptr<Programmer::State> state_;
  bool forWrite_;
  InputQueue queue_;  // touched only under the state's mutex
};

// A channel to a device that takes every output report and sends nothing.
class MuteConnection : public platform::hid::Connection {
 public:
  explicit MuteConnection(bool forWrite);

  bool Write(const std::uint8_t* report, std::size_t length) override;
  platform::hid::ReadStatus Read(std::uint8_t* buffer, std::size_t capacity, std::size_t* length,
                                 std::stop_token stop) override;

 private:
  bool forWrite_;
};

}  // namespace sim
