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

  mutable std::mutex mutex_;
  std::vector<std::pair<int, int>> progress_;
};

}  // namespace test_support
