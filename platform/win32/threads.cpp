// Thread start in the manner of the C runtime; a thread handle is signalled when the routine
// has returned.
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/win32/kernel.h"
#include "platform/win32/kernel_object.h"

namespace platform {
namespace {

std::atomic<unsigned> nextThreadId{1};

class ThreadObject : public KernelObject {
 public:
  using Routine = unsigned(__stdcall*)(void*);
  ThreadObject(Routine routine, void* argument) : routine_(routine), argument_(argument) {}

  bool Waitable() const override { return true; }

  bool WaitSignalled(const Deadline& deadline) override {
    std::unique_lock lock(mutex_);
    const auto ended = [this] { return ended_; };
    if (deadline) {
      return finished_.wait_until(lock, *deadline, ended);
    }
    finished_.wait(lock, ended);
    return true;
  }

  // The thread owns a reference to its object until it ends, so closing the handle of a
  // running thread is safe, as on Windows.
  static void* Run(void* self) {
    auto* holder = static_cast<std::shared_ptr<ThreadObject>*>(self);
    std::shared_ptr<ThreadObject> object = std::move(*holder);
    delete holder;
    const unsigned code = object->routine_(object->argument_);
    {
      std::lock_guard lock(object->mutex_);
      object->exitCode_ = code;
      object->ended_ = true;
    }
    object->finished_.notify_all();
    return nullptr;
  }

  bool ExitCode(DWORD& code) {
    std::lock_guard lock(mutex_);
    code = ended_ ? exitCode_ : 259;  // STILL_ACTIVE
    return true;
  }

 private:
  Routine routine_;
  void* argument_;
  std::mutex mutex_;
  std::condition_variable finished_;
  bool ended_ = false;
  unsigned exitCode_ = 0;
};

}  // namespace
}  // namespace platform

std::uintptr_t _beginthreadex(void*, unsigned stackSize, unsigned(__stdcall* startAddress)(void*),
                              void* argument, unsigned, unsigned* threadId) {
  auto object = std::make_shared<platform::ThreadObject>(startAddress, argument);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Windows rounds a small stack request up and keeps its default reservation; here a request
  // below the default thread stack gets the default, which sanitizer builds also need.
  size_t defaultSize = 0;
  pthread_attr_getstacksize(&attributes, &defaultSize);
  if (stackSize > defaultSize) {
    pthread_attr_setstacksize(&attributes, stackSize);
  }
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  auto* holder = new std::shared_ptr<platform::ThreadObject>(object);
  pthread_t thread;
  const int failed = pthread_create(&thread, &attributes, &platform::ThreadObject::Run, holder);
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    delete holder;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (threadId != nullptr) {
    *threadId = platform::nextThreadId++;
  }
  return reinterpret_cast<std::uintptr_t>(platform::AddHandle(object));
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto object = platform::LookUp<platform::ThreadObject>(thread);
  if (!object || exitCode == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return object->ExitCode(*exitCode) ? TRUE : FALSE;
}
