/*
 * Keeps the first stop request's signal number in one atomic value, which later requests cannot
 * replace.
 */
#include "cli/stop_signals.h"

#include <atomic>

namespace cli {
namespace {

std::atomic<int> g_stopSignal{0};

}  // namespace

bool MarkStop(int signalNumber) {
  int none = 0;
  return g_stopSignal.compare_exchange_strong(none, signalNumber);
}

bool StopSignalled() { return g_stopSignal.load() != 0; }

int StopSignal() { return g_stopSignal.load(); }

}  // namespace cli
