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

DeviceFile::~DeviceFile() { Cancel(); }

void DeviceFile::JoinFinishedRead() {
  if (pendingRead_.joinable()) {
    pendingRead_.request_stop();
    pendingRead_.join();
  }
}

void DeviceFile::FinishRead(OVERLAPPED* overlapped, hid::ReadStatus status, std::size_t length) {
  {
    std::lock_guard lock(mutex_);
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
  }
  if (overlapped->hEvent != nullptr) {
    SetEvent(overlapped->hEvent);
  }
}

BOOL DeviceFile::Read(void* buffer, DWORD length, DWORD* bytesRead, OVERLAPPED* overlapped) {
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

  // One read at a time per handle: an earlier read that already completed is collected first.
  std::lock_guard io(ioMutex_);
  JoinFinishedRead();
  if (overlapped->hEvent != nullptr) {
    ResetEvent(overlapped->hEvent);
  }
  {
    std::lock_guard lock(mutex_);
    overlapped->Internal = kStatusPending;
    overlapped->InternalHigh = 0;
  }
  const auto status = reader_->Read(bytes, length, &taken, StoppedToken());
  if (status == hid::ReadStatus::Report) {
    FinishRead(overlapped, status, taken);
    if (bytesRead != nullptr) {
      *bytesRead = static_cast<DWORD>(taken);
    }
    return TRUE;
  }
  if (status == hid::ReadStatus::Gone) {
    FinishRead(overlapped, status, 0);
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  pendingRead_ = std::jthread([this, bytes, length, overlapped](std::stop_token stop) {
    std::size_t got = 0;
    const auto result = reader_->Read(bytes, length, &got, stop);
    FinishRead(overlapped, result, got);
  });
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

BOOL DeviceFile::Result(OVERLAPPED* overlapped, DWORD* bytesTransferred, bool wait) {
  if (wait && overlapped->hEvent != nullptr) {
    WaitForSingleObject(overlapped->hEvent, INFINITE);
  }
  std::lock_guard lock(mutex_);
  if (overlapped->Internal != kStatusSuccess) {
    SetLastError(ErrorFor(overlapped->Internal));
    return FALSE;
  }
  if (bytesTransferred != nullptr) {
    *bytesTransferred = static_cast<DWORD>(overlapped->InternalHigh);
  }
  return TRUE;
}

BOOL DeviceFile::Cancel() {
  // The pending read ends with a cancelled status and signals its event, then is collected.
  std::lock_guard io(ioMutex_);
  JoinFinishedRead();
  return TRUE;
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

BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred,
                         BOOL wait) {
  return WithDeviceFile(file, [&](platform::DeviceFile& device) {
    return device.Result(overlapped, bytesTransferred, wait != FALSE);
  });
}

BOOL CancelIo(HANDLE file) {
  return WithDeviceFile(file, [](platform::DeviceFile& device) { return device.Cancel(); });
}

BOOL CancelIoEx(HANDLE file, LPOVERLAPPED) { return CancelIo(file); }
