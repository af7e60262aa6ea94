// Runs the transfer worker on its own thread against a simulated programmer, without a dialog
// window, the way the operation control sets a pass up.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "dialog/dorvane_dlg.h"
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
    dlg.m_pHid = std::make_unique<CHidApp>();
    return dlg.m_pHid->OpenDevice(programmer.Settings().vendorId, programmer.Settings().productId);
  }

  void Start(int direction, BYTE command, WORD first, WORD last, int progressId) {
    dlg.m_nCommand = command;
    dlg.m_nDevAddr = EEPROM_DEV_ADDR;
    dlg.m_nMinAddr = first;
    dlg.m_nMaxAddr = last;
    dlg.m_nCurAddr = first;
    dlg.m_nProgressId = progressId;
    dlg.m_nDirection = direction;
    dlg.m_nStep = 1;
    dlg.m_bRun = 1;
    dlg.m_bIdle = 0;
    unsigned id = 0;
    dlg.m_hThread = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 512, &CDorvaneDlg::WorkerThread, &dlg, 0, &id));
    dlg.m_nThreadId = id;
  }

  bool WaitIdle() {
    return Eventually([this] { return dlg.m_bIdle != 0; });
  }

  // The operation control's stop: idle mark, run flag cleared, wait for the thread.
  bool Stop() {
    if (dlg.m_hThread == nullptr) {
      return true;
    }
    dlg.m_bIdle = 1;
    dlg.m_bRun = 0;
    const bool ended = WaitForSingleObject(dlg.m_hThread, INFINITE) == WAIT_OBJECT_0;
    CloseHandle(dlg.m_hThread);
    dlg.m_hThread = nullptr;
    return ended;
  }

  sim::Programmer programmer;
  sim::SimulatedBus bus;
  platform::hid::ScopedProviderRegistration registration{bus};
  CDorvaneDlg dlg;
};

}  // namespace test_support
