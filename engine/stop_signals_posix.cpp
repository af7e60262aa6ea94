// The stop signals on POSIX systems.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "engine/stop_signals.h"
#include "files/pending_removal.h"
#include "station/serial_command.h"

namespace engine {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// GNU timeout's two deliveries follow each other at once; an operator's second Ctrl-C does not.
constexpr auto kSameRequest = std::chrono::milliseconds(250);

struct Delivery {
  int signalNumber = 0;
  pid_t sender = 0;
  std::chrono::steady_clock::time_point at;
};

bool IsRepeat(const Delivery& first, const Delivery& next) {
  return next.signalNumber == first.signalNumber && next.sender == first.sender &&
         next.at - first.at < kSameRequest;
}

// What is left to do when the operator insists: no temporary file and no --serial-cmd command
// outlives the process, then the signal's own way of ending it.
[[noreturn]] void EndAtOnce(int signalNumber, const sigset_t& stopSignals) {
  station::EndRunningCommands();
  RemovePendingFilesForExit();
  std::signal(signalNumber, SIG_DFL);
  pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
  raise(signalNumber);
  _exit(128 + signalNumber);
}

}  // namespace

// The signals are blocked in every thread and taken by one thread of their own with
// sigwaitinfo: no handler interrupts the worker's or the device layer's blocking calls, and the
// mark is set by an ordinary thread.
void InstallStopSignals() {
  // A closed standard output is noticed where it is written, not by a signal that ends us.
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (int signalNumber : kStopSignals) sigaddset(&stopSignals, signalNumber);
  // Threads started later inherit the mask.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::thread([stopSignals] {
    Delivery last;
    siginfo_t info{};
    while (true) {
      const int signalNumber = sigwaitinfo(&stopSignals, &info);
      if (signalNumber < 0) continue;
      const Delivery delivery{signalNumber, info.si_code == SI_USER ? info.si_pid : 0,
                              std::chrono::steady_clock::now()};
      if (last.signalNumber != 0 && IsRepeat(last, delivery)) continue;
      last = delivery;
      if (!MarkStop(signalNumber)) EndAtOnce(signalNumber, stopSignals);
    }
  }).detach();
}

bool StopWhenOutputClosed() {
  // The writing end of a pipe whose reader has gone polls as an error.
  pollfd output{STDOUT_FILENO, 0, 0};
  if (poll(&output, 1, 0) != 1 || (output.revents & POLLERR) == 0) return false;
  MarkStopAndFinish(SIGPIPE);
  return true;
}

}  // namespace engine
