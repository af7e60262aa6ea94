/*
 * Keeps the finish and stop requests in two atomics, each holding the first request's number, or 0
 * for none; compare-exchange sets each only once, so a later request never overwrites an earlier
 * one.
 */
#include "engine/stop_signals.h"

#include <atomic>

namespace engine {
namespace {

std::atomic<int> g_stopSignal{0};
std::atomic<int> g_finishSignal{0};
std::atomic<bool> g_finishFirst{false};

}  // namespace

bool MarkStop(int signalNumber) {
  int none = 0;
  // When finishing comes first, one signal fills the finish mark and the next fills the stop mark;
  // a third finds both set and returns false.
  if (g_finishFirst.load()) {
    if (g_finishSignal.compare_exchange_strong(none, signalNumber)) return true;
    none = 0;
    return g_stopSignal.compare_exchange_strong(none, signalNumber);
  }
  if (g_stopSignal.compare_exchange_strong(none, signalNumber)) {
    none = 0;
    g_finishSignal.compare_exchange_strong(none, signalNumber);
    return true;
  }
  return false;
}

void MarkStopAndFinish(int signalNumber) {
  int none = 0;
  g_stopSignal.compare_exchange_strong(none, signalNumber);
  none = 0;
  g_finishSignal.compare_exchange_strong(none, signalNumber);
}

bool StopSignalled() { return g_stopSignal.load() != 0; }

void FinishOnFirstSignal() { g_finishFirst.store(true); }

int FinishSignal() { return g_finishSignal.load(); }

int StopSignal() { return g_stopSignal.load(); }

void RequestFinish() {
  int none = 0;
  g_finishSignal.compare_exchange_strong(none, kStopButton);
}

void RequestStopNow() {
  // Finish is marked before stop, so whoever sees the stop also sees a finish.
  RequestFinish();
  int none = 0;
  g_stopSignal.compare_exchange_strong(none, kStopButton);
}

void ClearStopRequests() {
  g_stopSignal.store(0);
  g_finishSignal.store(0);
}

}  // namespace engine
