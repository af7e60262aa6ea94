// Runs the transfer worker on its own thread against a simulated programmer, without a dialog
// window, the way the operation control sets a pass up.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "support/test_transfer.h"
#include "support/simulated_link.h"
#include "transfer/reports.h"

namespace test_support {

// Polls until `done` holds; false after a generous bound so a hung worker fails the test
// instead of hanging the suite.
inline bool Eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

class WorkerRun {
 public:
  explicit WorkerRun(sim::ProgrammerSettings settings = {}) : programmer(settings) {
    bus.Add(programmer);
  }
  ~WorkerRun() { Stop(); }

  bool Connect() {
    transfer.m_pHid = std::make_unique<CHidApp>();
    return transfer.m_pHid->OpenDevice(programmer.Settings().vendorId,
                                       programmer.Settings().productId);
  }

  // The pass as the operation control starts it.
  void Start(TransferDirection direction, BYTE command, WORD first, WORD last, int progressId,
             ProgressScale scale = ProgressScale::Whole) {
    transfer.m_nMinAddr = first;
    transfer.m_nMaxAddr = last;
    transfer.m_nProgressId = progressId;
    transfer.StartWorker(command, direction, scale);
  }

  bool WaitIdle() {
    return Eventually([this] { return transfer.m_bIdle != 0; });
  }

  // The operation control's stop: idle mark, run flag cleared, wait for the thread.
  bool Stop() {
    transfer.StopWorker();
    return transfer.m_hThread == nullptr;
  }

  sim::Programmer programmer;
  sim::SimulatedBus bus;
  platform::hid::ScopedProviderRegistration registration{bus};
  TestTransfer transfer;
};

}  // namespace test_support
