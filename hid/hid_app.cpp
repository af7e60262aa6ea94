#include "hid/hid_app.h"

#include <cstring>
#include <memory>

#include "platform/device_calls.h"

namespace {

constexpr DWORD kDetailFixedSize = platform::kDetailRecordFixedSize;

struct DetailRecordDeleter {
  void operator()(SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail) const {
    ::operator delete(detail, std::nothrow);
  }
};
using DetailRecord = std::unique_ptr<SP_DEVICE_INTERFACE_DETAIL_DATA_A, DetailRecordDeleter>;

struct DeviceInfoSetCloser {
  const platform::DeviceCallTable& calls;
  HDEVINFO set;
  ~DeviceInfoSetCloser() {
    if (set != nullptr && set != INVALID_HANDLE_VALUE) {
      calls.destroyDeviceInfoList(set);
    }
  }
};

}  // namespace

CHidApp::CHidApp()
    : m_bConnected(0),
      m_hEvent(CreateEventA(nullptr, TRUE, TRUE, "")),
      m_hDevice(nullptr),
      m_hWrite(nullptr),
      m_hRead(nullptr),
      m_HidGuid{},
      m_Overlapped{},
      m_Attributes{},
      m_szDevicePath{},
      m_Caps{},
      m_calls(&platform::DeviceCalls()) {
  m_Overlapped.hEvent = m_hEvent;
}

CHidApp::~CHidApp() {
  CloseOpenHandle(m_hEvent);
  CloseDeviceHandle(m_hRead);
  CloseDeviceHandle(m_hWrite);
  CloseDeviceHandle(m_hDevice);
}

void CHidApp::CloseDeviceHandle(HANDLE& handle) {
  if (IsHandleOpen(handle)) {
    m_calls->closeHandle(handle);
    handle = nullptr;
  }
}

void CHidApp::CloseHandles() {
  std::lock_guard lock(m_handleMutex);
  CloseDeviceHandle(m_hRead);
  CloseDeviceHandle(m_hWrite);
  CloseDeviceHandle(m_hDevice);
}

void CHidApp::CancelPendingRead() {
  std::lock_guard lock(m_handleMutex);
  if (IsHandleOpen(m_hRead)) {
    m_calls->cancelIoEx(m_hRead, nullptr);
  }
}

bool CHidApp::OpenDevice(WORD vendorId, WORD productId, const char* path) {
  if (m_bConnected != 0) {
    return true;
  }
  // The handles of this link are the calls' own until they are closed.
  m_calls = &platform::DeviceCalls();
  const platform::DeviceCallTable& calls = *m_calls;
  calls.getHidGuid(&m_HidGuid);
  DeviceInfoSetCloser devices{calls,
      calls.getClassDevs(&m_HidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)};

  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof(interfaceData);
    if (!calls.enumDeviceInterfaces(devices.set, nullptr, &m_HidGuid, index, &interfaceData)) {
      break;
    }
    DWORD detailSize = 0;
    calls.getDeviceInterfaceDetail(devices.set, &interfaceData, nullptr, 0, &detailSize,
                                     nullptr);
    // A failed allocation ends the search like a failed fetch.
    DetailRecord detail(static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(
        ::operator new(detailSize < kDetailFixedSize ? kDetailFixedSize : detailSize,
                       std::nothrow)));
    if (!detail) {
      break;
    }
    detail->cbSize = kDetailFixedSize;
    if (!calls.getDeviceInterfaceDetail(devices.set, &interfaceData, detail.get(), detailSize,
                                          nullptr, nullptr)) {
      break;
    }
    if (path != nullptr && std::strcmp(path, detail->DevicePath) != 0) {
      continue;
    }
    m_hDevice = calls.createFile(detail->DevicePath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    if (!IsHandleOpen(m_hDevice)) {
      break;
    }
    m_Attributes.Size = 12;
    if (!calls.getAttributes(m_hDevice, &m_Attributes)) {
      break;
    }
    if (m_Attributes.VendorID != vendorId || m_Attributes.ProductID != productId) {
      CloseDeviceHandle(m_hDevice);
      continue;
    }

    m_bConnected = 1;
    std::strncpy(m_szDevicePath, detail->DevicePath, sizeof(m_szDevicePath) - 1);
    m_szDevicePath[sizeof(m_szDevicePath) - 1] = '\0';

    // A device whose report lengths are unknown, or longer than the buffers the callers pass
    // (the report-ID byte and 64 bytes), is refused: nothing may read or write past them.
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    bool capsRead = false;
    if (calls.getPreparsedData(m_hDevice, &preparsed)) {
      capsRead = calls.getCaps(preparsed, &m_Caps) == HIDP_STATUS_SUCCESS;
      calls.freePreparsedData(preparsed);
    }
    if (!capsRead || m_Caps.InputReportByteLength > MAX_REPORT_LENGTH ||
        m_Caps.OutputReportByteLength > MAX_REPORT_LENGTH) {
      m_Caps = HIDP_CAPS{};
      m_bConnected = 0;
      break;
    }

    m_hWrite = calls.createFile(detail->DevicePath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (IsHandleOpen(m_hWrite)) {
      m_hRead = calls.createFile(detail->DevicePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
      if (IsHandleOpen(m_hRead)) {
        return true;
      }
    }
    break;
  }
  CloseHandles();
  return m_bConnected != 0;
}

DWORD CHidApp::ReadReport(BYTE* buffer) {
  if (!IsHandleOpen(m_hRead)) {
    return 0;
  }
  m_Overlapped = OVERLAPPED{};
  m_Overlapped.hEvent = m_hEvent;
  DWORD count = 0;
  const BOOL completed = m_calls->readFile(m_hRead, buffer, m_Caps.InputReportByteLength, &count,
                                  &m_Overlapped);
  // A read the system ends with an error (the device unplugged) is no reply: it closes the
  // link as a failed wait does.
  if (!completed && GetLastError() != ERROR_IO_PENDING) {
    CloseLink();
    ResetEvent(m_hEvent);
    return 0;
  }

  const DWORD waited = WaitForSingleObject(m_hEvent, READ_TIMEOUT_MS);
  if (waited != WAIT_OBJECT_0) {
    m_calls->cancelIo(m_hRead);
  }
  // A cancel only asks: the read ends later, and until it has ended it may still write to the
  // buffer and to m_Overlapped. Neither goes back to the caller before that.
  DWORD transferred = 0;
  const BOOL ended = m_calls->getOverlappedResult(m_hRead, &m_Overlapped, &transferred, TRUE);
  const DWORD error = ended ? ERROR_SUCCESS : GetLastError();

  DWORD length = 0;
  if (waited != WAIT_OBJECT_0 && waited != WAIT_TIMEOUT) {
    CloseLink();
  } else if (ended) {
    // A report, possibly one that arrived as the read was being cancelled: as long as what
    // arrived, so a short reply is never taken for a whole one.
    length = completed ? count : transferred;
  } else if (waited != WAIT_TIMEOUT || error != ERROR_OPERATION_ABORTED) {
    // Ended by the device or by another thread's cancel: the link is closed.
    CloseLink();
  }
  ResetEvent(m_hEvent);
  return length;
}

bool CHidApp::WriteReport(const BYTE* report) {
  if (!IsHandleOpen(m_hWrite)) {
    return false;
  }
  DWORD written = 0;
  if (!m_calls->writeFile(m_hWrite, report, m_Caps.OutputReportByteLength, &written, nullptr)) {
    CloseLink();
    return false;
  }
  return true;
}

void CHidApp::CloseLink() {
  CloseHandles();
  m_bConnected = 0;
}
