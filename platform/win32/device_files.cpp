// File handles on HID interfaces: plain writes, and reads that either complete at once or
// complete later by signalling the OVERLAPPED's event, as Windows does them.
#include "platform/win32/device_file.h"

#include "platform/win32/kernel.h"

namespace platform {
namespace {

constexpr ULONG_PTR kStatusSuccess = 0;
constexpr ULONG_PTR kStatusPending = 0x00000103;
constexpr ULONG_PTR kStatusCancelled = 0xC0000120;
constexpr ULONG_PTR kStatusDeviceNotConnected = 0xC000009D;

// A completion publishes its status and signals its event under this lock, and
// GetOverlappedResult reads the status under it: whoever sees a read completed also sees its
// event set, so a late signal can never land on the next read's event.
std::mutex completionMutex;

std::stop_token StoppedToken() {
  static std::stop_source source = [] {
    std::stop_source stopped;
    stopped.request_stop();
    return stopped;
  }();
  return source.get_token();
}

DWORD ErrorFor(ULONG_PTR status) {
  switch (status) {
    case kStatusCancelled:
      return ERROR_OPERATION_ABORTED;
    case kStatusPending:
      return ERROR_IO_INCOMPLETE;
    default:
      return ERROR_DEVICE_NOT_CONNECTED;
  }
}

DWORD ErrorFor(hid::OpenResult result) {
  switch (result) {
    case hid::OpenResult::AccessDenied:
      return ERROR_ACCESS_DENIED;
    case hid::OpenResult::NotFound:
      return ERROR_FILE_NOT_FOUND;
    default:
      return ERROR_GEN_FAILURE;
  }
}

}  // namespace

DeviceFile::DeviceFile(hid::InterfaceInfo info, std::unique_ptr<hid::Connection> writer,
                       std::unique_ptr<hid::Connection> reader, bool overlapped)
    : info_(std::move(info)),
      writer_(std::move(writer)),
      reader_(std::move(reader)),
      overlapped_(overlapped) {}

// A read still pending is ended, and the reader thread with it, while the members they use are
// alive.
DeviceFile::~DeviceFile() {
  {
    std::lock_guard lock(readerMutex_);
    closing_ = true;
    if (pending_) pending_->stop.request_stop();
  }
  readerWake_.notify_all();
  if (readerThread_.joinable()) readerThread_.join();
}

void DeviceFile::EndPendingRead(std::unique_lock<std::mutex>& lock) {
  if (!pending_) return;
  pending_->stop.request_stop();
  readerWake_.wait(lock, [this] { return !pending_; });
}

void DeviceFile::ReaderLoop() {
  std::unique_lock lock(readerMutex_);
  for (;;) {
    readerWake_.wait(lock, [this] { return closing_ || pending_; });
    if (!pending_) return;  // closing, and nothing left to complete
    const PendingRead read = *pending_;
    lock.unlock();
    std::size_t got = 0;
    const auto result = reader_->Read(read.bytes, read.length, &got, read.stop.get_token());
    FinishRead(read.overlapped, read.event, result, got);
    lock.lock();
    pending_.reset();
    readerWake_.notify_all();
  }
}

void DeviceFile::FinishRead(OVERLAPPED* overlapped, HANDLE event, hid::ReadStatus status,
                            std::size_t length) {
  std::lock_guard lock(completionMutex);
  switch (status) {
    case hid::ReadStatus::Report:
      overlapped->Internal = kStatusSuccess;
      overlapped->InternalHigh = length;
      break;
    case hid::ReadStatus::Stopped:
      overlapped->Internal = kStatusCancelled;
      overlapped->InternalHigh = 0;
      break;
    case hid::ReadStatus::Gone:
      overlapped->Internal = kStatusDeviceNotConnected;
      overlapped->InternalHigh = 0;
      break;
  }
  if (event != nullptr) {
    SetEvent(event);
  }
}

BOOL DeviceFile::Read(void* buffer, DWORD length, DWORD* bytesRead, OVERLAPPED* overlapped) {
  // The count is cleared before anything else, as Windows does; a read that completes later
  // never fills it.
  if (bytesRead != nullptr) {
    *bytesRead = 0;
  }
  if (!reader_) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::size_t taken = 0;
  if (!overlapped_ || overlapped == nullptr) {
    const auto status = reader_->Read(bytes, length, &taken, std::stop_token{});
    if (status != hid::ReadStatus::Report) {
      SetLastError(ERROR_DEVICE_NOT_CONNECTED);
      return FALSE;
    }
    if (bytesRead != nullptr) {
      *bytesRead = static_cast<DWORD>(taken);
    }
    return TRUE;
  }

  std::lock_guard io(ioMutex_);
  {
    std::unique_lock lock(readerMutex_);
    EndPendingRead(lock);
  }
  // The event is taken when the read starts, as Windows does: the record's field may change
  // once the read has completed.
  const HANDLE event = overlapped->hEvent;
  if (event != nullptr) {
    ResetEvent(event);
  }
  {
    std::lock_guard lock(completionMutex);
    overlapped->Internal = kStatusPending;
    overlapped->InternalHigh = 0;
  }
  // A report that is already waiting completes the read at once, on the caller's thread.
  const auto status = reader_->Read(bytes, length, &taken, StoppedToken());
  if (status == hid::ReadStatus::Report) {
    FinishRead(overlapped, event, status, taken);
    if (bytesRead != nullptr) {
      *bytesRead = static_cast<DWORD>(taken);
    }
    return TRUE;
  }
  if (status == hid::ReadStatus::Gone) {
    FinishRead(overlapped, event, status, 0);
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  {
    std::lock_guard lock(readerMutex_);
    pending_ = PendingRead{bytes, length, overlapped, event, std::this_thread::get_id(), {}};
    if (!readerThread_.joinable()) readerThread_ = std::thread([this] { ReaderLoop(); });
  }
  readerWake_.notify_all();
  SetLastError(ERROR_IO_PENDING);
  return FALSE;
}

BOOL DeviceFile::Write(const void* buffer, DWORD length, DWORD* bytesWritten) {
  if (!writer_) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A HID write must carry exactly one output report.
  if (length != info_.outputReportLength || length == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!writer_->Write(static_cast<const std::uint8_t*>(buffer), length)) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  if (bytesWritten != nullptr) {
    *bytesWritten = length;
  }
  return TRUE;
}

bool DeviceFile::Cancel(bool anyThread, const OVERLAPPED* which) {
  std::lock_guard lock(readerMutex_);
  if (!pending_ || pending_->stop.stop_requested()) {
    return false;
  }
  {
    // Completed already, though the reader has not let go of it yet: nothing to cancel.
    std::lock_guard completion(completionMutex);
    if (pending_->overlapped->Internal != kStatusPending) {
      return false;
    }
  }
  if ((!anyThread && pending_->starter != std::this_thread::get_id()) ||
      (which != nullptr && which != pending_->overlapped)) {
    return false;
  }
  pending_->stop.request_stop();
  return true;
}

}  // namespace platform

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES, DWORD,
                   DWORD flagsAndAttributes, HANDLE) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto& provider = platform::hid::ActiveProvider();
  platform::hid::InterfaceInfo info;
  if (!provider.Query(fileName, info)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::unique_ptr<platform::hid::Connection> writer;
  std::unique_ptr<platform::hid::Connection> reader;
  platform::hid::OpenResult result = platform::hid::OpenResult::Opened;
  if ((desiredAccess & GENERIC_WRITE) != 0) {
    writer = provider.Open(fileName, true, result);
    if (!writer) {
      SetLastError(platform::ErrorFor(result));
      return INVALID_HANDLE_VALUE;
    }
  }
  if ((desiredAccess & GENERIC_READ) != 0) {
    reader = provider.Open(fileName, false, result);
    if (!reader) {
      SetLastError(platform::ErrorFor(result));
      return INVALID_HANDLE_VALUE;
    }
  }
  return platform::AddHandle(std::make_shared<platform::DeviceFile>(
      std::move(info), std::move(writer), std::move(reader),
      (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0));
}

namespace {
template <typename Action>
BOOL WithDeviceFile(HANDLE file, Action action) {
  auto device = platform::LookUp<platform::DeviceFile>(file);
  if (!device) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return action(*device);
}
}  // namespace

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped) {
  return WithDeviceFile(file, [&](platform::DeviceFile& device) {
    return device.Read(buffer, bytesToRead, bytesRead, overlapped);
  });
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED) {
  return WithDeviceFile(file, [&](platform::DeviceFile& device) {
    return device.Write(buffer, bytesToWrite, bytesWritten);
  });
}

namespace platform {
namespace {

struct Completion {
  ULONG_PTR status;
  ULONG_PTR transferred;
};

Completion CompletionOf(const OVERLAPPED* overlapped) {
  std::lock_guard lock(completionMutex);
  return {overlapped->Internal, overlapped->InternalHigh};
}

}  // namespace
}  // namespace platform

// The record alone tells whether its read has completed, as on Windows: the file handle is
// only consulted for a record without an event, so the result of a read whose handle has been
// closed can still be collected.
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred,
                         BOOL wait) {
  auto completion = platform::CompletionOf(overlapped);
  if (completion.status == platform::kStatusPending) {
    if (wait == FALSE) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    if (overlapped->hEvent != nullptr) {
      if (WaitForSingleObject(overlapped->hEvent, INFINITE) != WAIT_OBJECT_0) {
        return FALSE;
      }
    } else {
      // Windows waits on the file itself; here its record is watched.
      if (!platform::LookUp<platform::DeviceFile>(file)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
      }
      while (platform::CompletionOf(overlapped).status == platform::kStatusPending) {
        Sleep(1);
      }
    }
    completion = platform::CompletionOf(overlapped);
    // An event that someone else set counts as completion, as on Windows.
    if (completion.status == platform::kStatusPending) {
      completion.status = platform::kStatusSuccess;
    }
  }
  if (bytesTransferred != nullptr) {
    *bytesTransferred = static_cast<DWORD>(completion.transferred);
  }
  if (completion.status != platform::kStatusSuccess) {
    SetLastError(platform::ErrorFor(completion.status));
    return FALSE;
  }
  return TRUE;
}

// Only reads the calling thread started; succeeds whether or not there were any.
BOOL CancelIo(HANDLE file) {
  return WithDeviceFile(file, [](platform::DeviceFile& device) {
    device.Cancel(false, nullptr);
    return TRUE;
  });
}

// Reads from any thread: all of them, or the one of `overlapped`.
BOOL CancelIoEx(HANDLE file, LPOVERLAPPED overlapped) {
  return WithDeviceFile(file, [&](platform::DeviceFile& device) {
    if (device.Cancel(true, overlapped)) {
      return TRUE;
    }
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  });
}
