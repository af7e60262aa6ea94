// An open HID interface behind a file handle.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/hid/provider.h"
#include "platform/win32/kernel_object.h"

namespace platform {

class DeviceFile : public KernelObject {
 public:
  DeviceFile(hid::InterfaceInfo info, std::unique_ptr<hid::Connection> writer,
             std::unique_ptr<hid::Connection> reader, bool overlapped);
  ~DeviceFile() override;

  const hid::InterfaceInfo& Info() const { return info_; }

  BOOL Read(void* buffer, DWORD length, DWORD* bytesRead, OVERLAPPED* overlapped);
  BOOL Write(const void* buffer, DWORD length, DWORD* bytesWritten);
  // Asks the pending read to end, as Windows does: nothing waits for it here; the read
  // completes later with a cancelled status (or with a report that beat the cancel).
  // `anyThread` false: only a read the calling thread started (CancelIo). `which` null: any
  // read. False when there was no such read.
  bool Cancel(bool anyThread, const OVERLAPPED* which);
  void OnClose() override { Cancel(true, nullptr); }

 private:
  void FinishRead(OVERLAPPED* overlapped, HANDLE event, hid::ReadStatus status,
                  std::size_t length);
  void CollectEndedRead();

  const hid::InterfaceInfo info_;
  std::unique_ptr<hid::Connection> writer_;
  std::unique_ptr<hid::Connection> reader_;
  const bool overlapped_;

  std::mutex ioMutex_;  // one read start or cancel at a time; cancels come from any thread
  // The read that waits for a report; guarded by ioMutex_.
  std::jthread pendingRead_;
  const OVERLAPPED* pendingOverlapped_ = nullptr;
  std::thread::id pendingThread_;  // the thread that started it
  std::atomic<bool> readPending_ = false;  // started and not yet completed
};

}  // namespace platform
