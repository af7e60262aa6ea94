// An open HID interface behind a file handle.
#pragma once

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
  BOOL Result(OVERLAPPED* overlapped, DWORD* bytesTransferred, bool wait);
  BOOL Cancel();
  void OnClose() override { Cancel(); }

 private:
  void FinishRead(OVERLAPPED* overlapped, hid::ReadStatus status, std::size_t length);
  void JoinFinishedRead();

  const hid::InterfaceInfo info_;
  std::unique_ptr<hid::Connection> writer_;
  std::unique_ptr<hid::Connection> reader_;
  const bool overlapped_;

  std::mutex ioMutex_;            // one read start or cancel at a time; cancels come from any thread
  std::mutex mutex_;              // guards the pending read's completion fields
  std::jthread pendingRead_;      // waits for the report of a read that could not complete at once
};

}  // namespace platform
