// An open HID interface behind a file handle.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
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
  // A read that has to wait, handed to the handle's reader thread.
  struct PendingRead {
    std::uint8_t* bytes;
    DWORD length;
    OVERLAPPED* overlapped;
    HANDLE event;
    std::thread::id starter;  // the thread that started it, for CancelIo
    std::stop_source stop;    // a cancel or the handle's close ends the wait
  };

  void FinishRead(OVERLAPPED* overlapped, HANDLE event, hid::ReadStatus status,
                  std::size_t length);
  // Ends a read still pending and waits until it has completed: one read at a time per handle.
  void EndPendingRead(std::unique_lock<std::mutex>& lock);
  // The reader thread: one per handle, started with the first read that has to wait and kept
  // until the handle goes, so a read costs no thread of its own.
  void ReaderLoop();

  const hid::InterfaceInfo info_;
  std::unique_ptr<hid::Connection> writer_;
  std::unique_ptr<hid::Connection> reader_;
  const bool overlapped_;

  std::mutex ioMutex_;  // one read start at a time

  std::mutex readerMutex_;  // guards the members below
  std::condition_variable readerWake_;
  std::optional<PendingRead> pending_;  // the read that waits for a report
  bool closing_ = false;
  std::thread readerThread_;
};

}  // namespace platform
