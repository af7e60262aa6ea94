#include "cli/stop_signals.h"

#include <atomic>
#include <csignal>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

namespace cli {
namespace {

std::atomic<int> g_stopSignal{0};

}  // namespace

#ifdef _WIN32

void InstallStopSignals() {
  auto onSignal = [](int signalNumber) { g_stopSignal.store(signalNumber); };
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
}

#else

// The signals are blocked in every thread and taken by one thread of their own with sigwait:
// no handler interrupts the worker's or the device layer's blocking calls, and the mark is set
// by an ordinary thread.
void InstallStopSignals() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Threads started later inherit the mask.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::thread([stopSignals] {
    int signalNumber = 0;
    while (sigwait(&stopSignals, &signalNumber) == 0) {
      if (g_stopSignal.exchange(signalNumber) != 0) {
        std::signal(signalNumber, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
        raise(signalNumber);
      }
    }
  }).detach();
}

#endif

bool StopSignalled() { return g_stopSignal.load() != 0; }

int StopSignal() { return g_stopSignal.load(); }

}  // namespace cli
