// Windows: the device calls over the registered provider (the simulated programmer), with the
// behaviour the device link relies on from the real drivers. Handles are objects of our own;
// events stay the system's, signalled as a driver would.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/device_calls.h"
#include "platform/hid/provider.h"

namespace platform {
namespace {

using hid::ReadStatus;

// Marks a record whose read has not ended yet, as Windows does with STATUS_PENDING.
constexpr ULONG_PTR kPending = 0x103;
// Set as the last error when a record's cbSize does not match the size expected.
constexpr DWORD kErrorInvalidUserBuffer = 1784;

// Publishes the end of a read into its record. The length is written first and the status last,
// through an atomic store, so a thread polling Internal for kPending sees the final length once
// the status changes. The event is set after both.
void Complete(OVERLAPPED* overlapped, DWORD error, std::size_t length) {
  overlapped->InternalHigh = length;
  std::atomic_ref<ULONG_PTR>(overlapped->Internal).store(error);
  if (overlapped->hEvent != nullptr) ::SetEvent(overlapped->hEvent);
}

// An open interface: its query answers, and a channel for writing or reading.
class DeviceHandle {
 public:
  // The writer and the reader are each null when the handle was opened without that access; Write
  // and Read then fail with ERROR_ACCESS_DENIED.
  DeviceHandle(hid::InterfaceInfo info, std::unique_ptr<hid::Connection> writer,
               std::unique_ptr<hid::Connection> reader)
      : info_(std::move(info)), writer_(std::move(writer)), reader_(std::move(reader)) {}
  // Marks the handle as closing and asks any pending read to stop, then wakes and joins the reader
  // thread. The read therefore ends and its record is completed before the handle's memory is
  // freed.
  ~DeviceHandle() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
      if (pending_) pending_->stop.request_stop();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  const hid::InterfaceInfo& Info() const { return info_; }

  BOOL Write(const void* bytes, DWORD length, DWORD* written) {
    if (!writer_) {
      ::SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (!writer_->Write(static_cast<const std::uint8_t*>(bytes), length)) {
      ::SetLastError(ERROR_DEVICE_NOT_CONNECTED);
      return FALSE;
    }
    if (written != nullptr) *written = length;
    return TRUE;
  }

  // A report already waiting completes the read at once; otherwise the handle's reader thread
  // takes it and signals the record's event when it ends.
  BOOL Read(void* bytes, DWORD length, DWORD* count, OVERLAPPED* overlapped) {
    // The count is cleared first and never written by a later completion; callers get the length
    // from GetOverlappedResult.
    if (count != nullptr) *count = 0;
    if (!reader_ || overlapped == nullptr) {
      ::SetLastError(reader_ ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
      return FALSE;
    }
    std::unique_lock lock(mutex_);
    // Only one read at a time per handle: a second read waits here until the first one has
    // completed.
    wake_.wait(lock, [this] { return !pending_; });
    // The token is stopped before the call, so the read is asked to give up at once; only Report
    // and Gone end the read here, and any other status leaves it pending.
    std::stop_source polled;
    polled.request_stop();
    std::size_t taken = 0;
    auto* buffer = static_cast<std::uint8_t*>(bytes);
    const ReadStatus status = reader_->Read(buffer, length, &taken, polled.get_token());
    if (status == ReadStatus::Gone) {
      Complete(overlapped, ERROR_DEVICE_NOT_CONNECTED, 0);
      ::SetLastError(ERROR_DEVICE_NOT_CONNECTED);
      return FALSE;
    }
    if (status == ReadStatus::Report) {
      if (count != nullptr) *count = static_cast<DWORD>(taken);
      Complete(overlapped, ERROR_SUCCESS, taken);
      return TRUE;
    }
    // Reset before marking the record pending, so a signal left over from an earlier read cannot
    // be taken for this read's completion.
    if (overlapped->hEvent != nullptr) ::ResetEvent(overlapped->hEvent);
    std::atomic_ref<ULONG_PTR>(overlapped->Internal).store(kPending);
    overlapped->InternalHigh = 0;
    // The starter's thread id lets CancelIo match only the reads begun on its own thread.
    pending_.emplace(Pending{buffer, length, overlapped, std::this_thread::get_id(), {}});
    // The reader thread is started by the first read that goes pending, and then serves every
    // later read on this handle.
    if (!thread_.joinable()) thread_ = std::thread([this] { ReaderLoop(); });
    lock.unlock();
    wake_.notify_all();
    ::SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }

  // Only asks; the read ends later on the reader thread.
  BOOL Cancel(bool anyThread, const OVERLAPPED* which) {
    std::lock_guard lock(mutex_);
    // With no matching read, CancelIoEx fails with ERROR_NOT_FOUND, while CancelIo sets the same
    // last error but still returns TRUE.
    if (!pending_ || (which != nullptr && pending_->overlapped != which) ||
        (!anyThread && pending_->starter != std::this_thread::get_id())) {
      ::SetLastError(ERROR_NOT_FOUND);
      return anyThread ? FALSE : TRUE;
    }
    pending_->stop.request_stop();
    return TRUE;
  }

 private:
  // A read's arguments, held while it is pending; the buffer and the record belong to the caller
  // and must stay alive until the record completes.
  struct Pending {
    std::uint8_t* bytes;
    DWORD length;
    OVERLAPPED* overlapped;
    std::thread::id starter;
    std::stop_source stop;
  };

  void ReaderLoop() {
    std::unique_lock lock(mutex_);
    while (true) {
      // Wakes for a new read that is not yet being served, or for closing; running_ keeps a read
      // from starting twice while its Read runs outside the lock.
      wake_.wait(lock, [this] { return closing_ || (pending_ && !running_); });
      if (!pending_) return;
      running_ = true;
      // Copied so that Read can run with the mutex released; pending_ stays set meanwhile, which
      // makes other reads wait and lets Cancel find this one.
      Pending read = *pending_;
      lock.unlock();
      std::size_t taken = 0;
      const ReadStatus status = reader_->Read(read.bytes, read.length, &taken, read.stop.get_token());
      lock.lock();
      running_ = false;
      // Cleared under the lock before completing, so a waiting Read can start the next read as
      // soon as the lock is released.
      pending_.reset();
      // A report passes its length; a stop becomes ERROR_OPERATION_ABORTED and any other status
      // becomes ERROR_DEVICE_NOT_CONNECTED, both with 0 bytes.
      Complete(read.overlapped,
               status == ReadStatus::Report    ? ERROR_SUCCESS
               : status == ReadStatus::Stopped ? ERROR_OPERATION_ABORTED
                                               : ERROR_DEVICE_NOT_CONNECTED,
               status == ReadStatus::Report ? taken : 0);
      wake_.notify_all();
      // Once a read has completed during closing, the loop ends, which lets the destructor's join
      // return.
      if (closing_) return;
    }
  }

  const hid::InterfaceInfo info_;
  std::unique_ptr<hid::Connection> writer_;
  std::unique_ptr<hid::Connection> reader_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Pending> pending_;
  bool running_ = false;
  bool closing_ = false;
  std::thread thread_;
};

// The handles this layer gave out: anything else goes to the system.
struct HandleRegistry {
  std::mutex mutex;
  // Every DeviceHandle pointer handed out as a HANDLE. Membership here tells this layer's handles
  // from the system's, so a handle is cast only after it is found here.
  std::set<HANDLE> handles;
};

HandleRegistry& Registry() {
  static HandleRegistry registry;
  return registry;
}

// Null for any handle this layer did not create; the calls below then forward such handles to the
// system's own function.
DeviceHandle* Device(HANDLE handle) {
  std::lock_guard lock(Registry().mutex);
  return Registry().handles.count(handle) != 0 ? static_cast<DeviceHandle*>(handle) : nullptr;
}

// A snapshot of the registered provider's paths when the set was made; it stays empty when no
// provider is registered.
struct DeviceInfoSet {
  GUID classGuid;
  std::vector<std::string> paths;
};

}  // namespace
}  // namespace platform

// The preparsed data is the interface's query answers.
struct _HIDP_PREPARSED_DATA {
  // A copy of the interface's answers, so the capabilities stay readable after the handle is
  // closed.
  platform::hid::InterfaceInfo info;
};

namespace platform {
namespace {

void WINAPI SimGetHidGuid(LPGUID guid) { SystemDeviceCalls().getHidGuid(guid); }

// Enumeration never falls back to the system: with no provider registered, the set is simply
// empty.
HDEVINFO WINAPI SimGetClassDevs(const GUID* classGuid, PCSTR, HWND, DWORD) {
  hid::Provider* provider = hid::RegisteredProvider();
  auto* set = new (std::nothrow) DeviceInfoSet{};
  // An allocation failure yields INVALID_HANDLE_VALUE, which the enumerate and destroy calls
  // reject.
  if (set == nullptr) return INVALID_HANDLE_VALUE;
  if (classGuid != nullptr) set->classGuid = *classGuid;
  if (provider != nullptr) set->paths = provider->List();
  return set;
}

BOOL WINAPI SimEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA, const GUID*, DWORD index,
                                    PSP_DEVICE_INTERFACE_DATA data) {
  auto* devices = static_cast<DeviceInfoSet*>(set);
  if (devices == nullptr || set == INVALID_HANDLE_VALUE || data == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    ::SetLastError(kErrorInvalidUserBuffer);
    return FALSE;
  }
  if (index >= devices->paths.size()) {
    ::SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  data->InterfaceClassGuid = devices->classGuid;
  data->Flags = 1;  // active
  // Stores the index plus one, so 0 marks a record this set never filled.
  data->Reserved = index + 1;
  return TRUE;
}

BOOL WINAPI SimGetDeviceInterfaceDetail(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                        PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD size,
                                        PDWORD required, PSP_DEVINFO_DATA) {
  auto* devices = static_cast<DeviceInfoSet*>(set);
  if (devices == nullptr || data == nullptr || data->Reserved == 0 ||
      data->Reserved > devices->paths.size()) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string& path = devices->paths[data->Reserved - 1];
  // The size needed is the header before the path, plus the path, plus its terminator.
  const DWORD needed =
      static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1);
  if (required != nullptr) *required = needed;
  if (detail == nullptr) {
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (detail->cbSize != kDetailRecordFixedSize) {
    ::SetLastError(kErrorInvalidUserBuffer);
    return FALSE;
  }
  if (size < needed) {
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
  return TRUE;
}

BOOL WINAPI SimDestroyDeviceInfoList(HDEVINFO set) {
  if (set == nullptr || set == INVALID_HANDLE_VALUE) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete static_cast<DeviceInfoSet*>(set);
  return TRUE;
}

HANDLE WINAPI SimCreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                            DWORD disposition, DWORD flags, HANDLE templateFile) {
  hid::Provider* provider = hid::RegisteredProvider();
  if (provider == nullptr) {
    // With no provider registered, every open goes to the system, and the calls below then forward
    // to the system's own functions.
    return ::CreateFileA(name, access, share, security, disposition, flags, templateFile);
  }
  hid::InterfaceInfo info;
  if (name == nullptr || !provider->Query(name, info)) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Slot 0 is the write channel and slot 1 the read channel, each opened only for the access
  // asked; i == 0 tells Open which one is wanted.
  std::unique_ptr<hid::Connection> channels[2];
  const DWORD rights[2] = {GENERIC_WRITE, GENERIC_READ};
  for (int i = 0; i < 2; ++i) {
    if ((access & rights[i]) == 0) continue;
    hid::OpenResult result = hid::OpenResult::Failed;
    channels[i] = provider->Open(name, i == 0, result);
    // A failing open returns at once; a write channel that was already opened is released along
    // with the array.
    if (!channels[i]) {
      ::SetLastError(result == hid::OpenResult::AccessDenied ? ERROR_ACCESS_DENIED
                     : result == hid::OpenResult::NotFound   ? ERROR_FILE_NOT_FOUND
                                                             : ERROR_GEN_FAILURE);
      return INVALID_HANDLE_VALUE;
    }
  }
  auto* device = new (std::nothrow)
      DeviceHandle(std::move(info), std::move(channels[0]), std::move(channels[1]));
  if (device == nullptr) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  std::lock_guard lock(Registry().mutex);
  // Registered only after construction succeeds, so Device never finds a handle that is still
  // being built.
  Registry().handles.insert(device);
  return device;
}

BOOL WINAPI SimCloseHandle(HANDLE handle) {
  {
    std::lock_guard lock(Registry().mutex);
    // Handles missing from the registry go to the system's CloseHandle; ours are removed under the
    // lock before the delete, so later lookups no longer find them.
    if (Registry().handles.erase(handle) == 0) return ::CloseHandle(handle);
  }
  // A read still pending ends as cancelled, as on a real handle's close.
  delete static_cast<DeviceHandle*>(handle);
  return TRUE;
}

BOOLEAN WINAPI SimGetAttributes(HANDLE handle, PHIDD_ATTRIBUTES attributes) {
  DeviceHandle* device = Device(handle);
  if (device == nullptr || attributes == nullptr || !device->Info().attributesReadable) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  attributes->Size = sizeof(HIDD_ATTRIBUTES);
  attributes->VendorID = device->Info().vendorId;
  attributes->ProductID = device->Info().productId;
  attributes->VersionNumber = device->Info().versionNumber;
  return TRUE;
}

BOOLEAN WINAPI SimGetPreparsedData(HANDLE handle, PHIDP_PREPARSED_DATA* preparsed) {
  DeviceHandle* device = Device(handle);
  if (device == nullptr || preparsed == nullptr || !device->Info().capsKnown) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *preparsed = new (std::nothrow) _HIDP_PREPARSED_DATA{device->Info()};
  // Returns FALSE if the copy could not be allocated.
  return *preparsed != nullptr;
}

BOOLEAN WINAPI SimFreePreparsedData(PHIDP_PREPARSED_DATA preparsed) {
  if (preparsed == nullptr) return FALSE;
  // Releases the copy made by SimGetPreparsedData, using the complete type defined above.
  delete preparsed;
  return TRUE;
}

NTSTATUS WINAPI SimGetCaps(PHIDP_PREPARSED_DATA preparsed, PHIDP_CAPS caps) {
  if (preparsed == nullptr || caps == nullptr) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  *caps = HIDP_CAPS{};
  // The record was zeroed just above, so every count and reserved word reads 0.
  caps->UsagePage = preparsed->info.usagePage;
  caps->Usage = preparsed->info.usage;
  caps->InputReportByteLength = preparsed->info.inputReportLength;
  caps->OutputReportByteLength = preparsed->info.outputReportLength;
  caps->FeatureReportByteLength = preparsed->info.featureReportLength;
  return HIDP_STATUS_SUCCESS;
}

BOOL WINAPI SimReadFile(HANDLE handle, LPVOID bytes, DWORD length, LPDWORD count,
                        LPOVERLAPPED overlapped) {
  DeviceHandle* device = Device(handle);
  if (device == nullptr) return ::ReadFile(handle, bytes, length, count, overlapped);
  return device->Read(bytes, length, count, overlapped);
}

BOOL WINAPI SimWriteFile(HANDLE handle, LPCVOID bytes, DWORD length, LPDWORD written,
                         LPOVERLAPPED overlapped) {
  DeviceHandle* device = Device(handle);
  if (device == nullptr) return ::WriteFile(handle, bytes, length, written, overlapped);
  // The overlapped record goes unused, because the write finishes before this call returns.
  return device->Write(bytes, length, written);
}

// Answered from the record, which outlives a closed handle.
BOOL WINAPI SimGetOverlappedResult(HANDLE handle, LPOVERLAPPED overlapped, LPDWORD transferred,
                                   BOOL wait) {
  // This layer's handles, and a null handle, take the record path below; any other handle goes to
  // the system.
  if (Device(handle) == nullptr && handle != nullptr) {
    return ::GetOverlappedResult(handle, overlapped, transferred, wait);
  }
  std::atomic_ref<ULONG_PTR> status(overlapped->Internal);
  // Checks the status again after each wait of at most 10 ms, instead of relying on the event
  // alone.
  while (status.load() == kPending) {
    if (!wait) {
      ::SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    ::WaitForSingleObject(overlapped->hEvent, 10);
  }
  // InternalHigh was written before the status, so it is final once the status is no longer
  // pending.
  if (transferred != nullptr) *transferred = static_cast<DWORD>(overlapped->InternalHigh);
  const DWORD error = static_cast<DWORD>(status.load());
  if (error != ERROR_SUCCESS) {
    ::SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI SimCancelIo(HANDLE handle) {
  DeviceHandle* device = Device(handle);
  if (device == nullptr) return ::CancelIo(handle);
  // Reaches only a read this thread started, whichever record it uses.
  return device->Cancel(false, nullptr);
}

BOOL WINAPI SimCancelIoEx(HANDLE handle, LPOVERLAPPED overlapped) {
  DeviceHandle* device = Device(handle);
  if (device == nullptr) return ::CancelIoEx(handle, overlapped);
  // Reaches a read from any thread, limited to the given record when one is named.
  return device->Cancel(true, overlapped);
}

}  // namespace

const DeviceCallTable& SimulatedDeviceCalls() {
  // Built once on first use; aggregate initialisation assigns by position, so this order must
  // match DeviceCallTable's members.
  static const DeviceCallTable calls{
      &SimGetHidGuid,         &SimGetClassDevs,      &SimEnumDeviceInterfaces,
      &SimGetDeviceInterfaceDetail, &SimDestroyDeviceInfoList,
      &SimCreateFile,         &SimCloseHandle,       &SimGetAttributes,
      &SimGetPreparsedData,   &SimFreePreparsedData, &SimGetCaps,
      &SimReadFile,           &SimWriteFile,         &SimGetOverlappedResult,
      &SimCancelIo,           &SimCancelIoEx};
  return calls;
}

}  // namespace platform
