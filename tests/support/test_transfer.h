// The transfer state without a dialog, for tests of the transfer layer: the progress the worker
// reports is kept for the test to look at.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "transfer/transfer_state.h"

namespace test_support {

class TestTransfer final : private ITransferEvents, public CTransferState {
 public:
  TestTransfer() : CTransferState(static_cast<ITransferEvents&>(*this)) {}
  ~TestTransfer() override { StopWorker(); }  // before the recorder below goes

  // How many passes the worker said it ended.
  int PassesEnded() const {
    std::lock_guard lock(mutex_);
    return passesEnded_;
  }
  // (control id, percent), in the order the worker reported them.
  std::vector<std::pair<int, int>> Progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
  }

 private:
  void OnPassProgress(int progressId, int percent) override {
    std::lock_guard lock(mutex_);
    progress_.emplace_back(progressId, percent);
  }
  void OnPassEnded() override {
    std::lock_guard lock(mutex_);
    ++passesEnded_;
  }

  mutable std::mutex mutex_;
  std::vector<std::pair<int, int>> progress_;
  int passesEnded_ = 0;
};

}  // namespace test_support
