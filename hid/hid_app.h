// The device link: finds the programmer by vendor and product ID among the present HID
// interfaces, opens it for queries, writing and overlapped reading, and reads one input report
// at a time within a fixed limit.
#pragma once

#include <mutex>

#include "platform/device_calls.h"
#include "platform/win32_api.h"

// A handle is open when it is neither null nor INVALID_HANDLE_VALUE.
inline bool IsHandleOpen(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}
// Closes an open handle and sets it to null; does nothing for one that is not open.
inline void CloseOpenHandle(HANDLE& handle) {
  if (IsHandleOpen(handle)) {
    CloseHandle(handle);
    handle = nullptr;
  }
}

class CHidApp {
 public:
  CHidApp();
  virtual ~CHidApp();
  CHidApp(const CHidApp&) = delete;
  CHidApp& operator=(const CHidApp&) = delete;

  void CloseHandles();
  // Ends a reply read that is waiting, from another thread than the reader's: the read then
  // fails at once instead of waiting out its limit. Used to stop a pass without delay. Only
  // asks: the reader's ReadReport waits for the read to end before it returns.
  void CancelPendingRead();
  // The first interface with these IDs; with `path`, only the interface at that path (as the
  // enumeration names it) is considered, for a bench with several programmers of the same IDs.
  bool OpenDevice(WORD vendorId, WORD productId, const char* path = nullptr);
  // The reply length, 0 when no report arrived. `buffer` holds MAX_REPORT_LENGTH bytes. The read
  // has ended when this returns, also when it was cancelled.
  DWORD ReadReport(BYTE* buffer);
  // Sends one output report of OutputReportByteLength bytes from `report` (which holds 64) with
  // a plain blocking write. Nothing is sent while the write handle is not open; a failed write
  // closes the link (handles closed, m_bConnected cleared). True when the report went out.
  bool WriteReport(const BYTE* report);
  // Whether the link is still up: false once a failed read, wait or write has closed it.
  bool IsConnected() const { return m_bConnected != 0; }
  // Whether output reports can be sent (the device was found and opened for writing).
  bool IsWriteOpen() const { return IsHandleOpen(m_hWrite); }

  static constexpr DWORD READ_TIMEOUT_MS = 5000;
  static constexpr USHORT MAX_REPORT_LENGTH = 65;    // the callers' buffers, report-ID byte too

  int m_bConnected;
  HANDLE m_hEvent;
  HANDLE m_hDevice;
  HANDLE m_hWrite;
  HANDLE m_hRead;
  GUID m_HidGuid;
  OVERLAPPED m_Overlapped;
  HIDD_ATTRIBUTES m_Attributes;
  char m_szDevicePath[256];
  HIDP_CAPS m_Caps;

 private:
  void CloseLink();  // after a failure: handles closed, not connected
  void CloseDeviceHandle(HANDLE& handle);

  // The device calls the link's handles belong to: the system's, or the simulated programmer's.
  const platform::DeviceCallTable* m_calls;

  // Closing and cancelling may come from two threads (the worker after a failure, the dialog
  // thread when it stops the worker).
  std::mutex m_handleMutex;
};
