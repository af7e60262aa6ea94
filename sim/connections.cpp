/*
 * Provides the channels the simulated bus hands out. A ProgrammerConnection passes writes to the
 * shared programmer state. When opened for reading, it takes replies from its own queue, which it
 * registers with that state. A MuteConnection accepts writes and blocks reads until stopped.
 */
#include "sim/connections.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace sim {

using platform::hid::ReadStatus;

ProgrammerConnection::ProgrammerConnection(std::shared_ptr<Programmer::State> state,
                                           bool forWrite)
    : state_(std::move(state)), forWrite_(forWrite) {
  state_->Opened();
  if (!forWrite_) state_->AddReader(queue_);
}

ProgrammerConnection::~ProgrammerConnection() {
  // The reader is removed before Closed, the reverse of the constructor's order.
  if (!forWrite_) state_->RemoveReader(queue_);
  state_->Closed();
}

// A channel is opened for one direction only, as a handle with only that access right.
bool ProgrammerConnection::Write(const std::uint8_t* report, std::size_t length) {
  return forWrite_ && state_->ReceiveCommand(report, length);
}

ReadStatus ProgrammerConnection::Read(std::uint8_t* buffer, std::size_t capacity,
                                      std::size_t* length, std::stop_token stop) {
  if (forWrite_) return ReadStatus::Gone;
  return state_->Read(queue_, buffer, capacity, length, std::move(stop));
}

MuteConnection::MuteConnection(bool forWrite) : forWrite_(forWrite) {}

// True on a write channel and false on a read channel, whatever the report holds.
bool MuteConnection::Write(const std::uint8_t* /*report*/, std::size_t /*length*/) {
  return forWrite_;
}

ReadStatus MuteConnection::Read(std::uint8_t* /*buffer*/, std::size_t /*capacity*/,
                                std::size_t* length, std::stop_token stop) {
  if (length != nullptr) *length = 0;
  if (forWrite_) return ReadStatus::Gone;
  std::mutex mutex;
  std::condition_variable_any never;
  std::unique_lock lock(mutex);
  // The predicate is never true, so only a stop request on `stop` ends this wait.
  never.wait(lock, stop, [] { return false; });
  return ReadStatus::Stopped;
}

}  // namespace sim
