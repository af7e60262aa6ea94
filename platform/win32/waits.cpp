// Events, waits and sleeps.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/win32/kernel.h"
#include "platform/win32/kernel_object.h"

namespace platform {
namespace {

// Divides every finite WaitForSingleObject timeout; 1 keeps real time, and Sleep ignores it.
std::atomic<unsigned> waitDivisor{1};

class EventObject : public KernelObject {
 public:
  // A manual-reset event stays set until ResetEvent; an auto-reset one is consumed by each
  // successful wait, so one waiter passes per SetEvent.
  EventObject(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}

  bool Waitable() const override { return true; }

  bool WaitSignalled(const Deadline& deadline) override {
    std::unique_lock lock(mutex_);
    const auto isSet = [this] { return signalled_; };
    if (deadline) {
      // With the predicate, this returns false only when the deadline passes with the event still
      // unset.
      if (!changed_.wait_until(lock, *deadline, isSet)) {
        return false;
      }
    } else {
      changed_.wait(lock, isSet);
    }
    // The clear happens under the same lock as the predicate check, so when notify_all wakes
    // several waiters on an auto-reset event, one takes the signal and the others see it unset and
    // keep waiting.
    if (!manualReset_) {
      signalled_ = false;
    }
    return true;
  }

  void Set(bool signalled) {
    {
      std::lock_guard lock(mutex_);
      signalled_ = signalled;
    }
    // A reset wakes nobody, since no waiter waits for the unset state.
    if (signalled) {
      changed_.notify_all();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const bool manualReset_;
  bool signalled_;
};

BOOL SetEventState(HANDLE event, bool signalled) {
  auto object = LookUp<EventObject>(event);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->Set(signalled);
  return TRUE;
}

}  // namespace

// Zero would divide by zero in WaitForSingleObject, so it becomes 1.
void SetWaitDivisor(unsigned divisor) { waitDivisor = divisor == 0 ? 1 : divisor; }
unsigned WaitDivisor() { return waitDivisor; }

}  // namespace platform

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
  return platform::AddHandle(
      std::make_shared<platform::EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) { return platform::SetEventState(event, true); }
BOOL ResetEvent(HANDLE event) { return platform::SetEventState(event, false); }

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  platform::Deadline deadline;
  if (milliseconds != INFINITE) {
    // The product is taken in 64 bits before dividing, so it cannot overflow even near INFINITE.
    // For example, 500 ms with divisor 4 gives 500000 / 4 = 125000 µs.
    const auto scaled = std::chrono::microseconds(std::uint64_t{milliseconds} * 1000 /
                                                  platform::WaitDivisor());
    deadline = std::chrono::steady_clock::now() + scaled;
  }
  // INVALID_HANDLE_VALUE is the current process's own handle on Windows: a wait on it is no
  // error, it only ever times out.
  if (object == INVALID_HANDLE_VALUE) {
    // Without a deadline the loop never ends, so an infinite wait on the process handle blocks
    // forever.
    while (!deadline) {
      std::this_thread::sleep_for(std::chrono::hours(1));
    }
    std::this_thread::sleep_until(*deadline);
    return WAIT_TIMEOUT;
  }
  auto target = platform::LookUpHandle(object);
  // A handle that exists but cannot be waited on fails the same way as an unknown handle.
  if (!target || !target->Waitable()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return target->WaitSignalled(deadline) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

void Sleep(DWORD milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
