// Builds one command report, traces it in the log and writes it to the programmer.
#include <cstring>

#include "dialog/dorvane_dlg.h"
#include "transfer/reports.h"

static_assert(REPORT_BUFFER_SIZE >= CHidApp::MAX_REPORT_LENGTH,
              "a command buffer holds the longest output report the device link accepts");

void CDorvaneDlg::SendCommand(const BYTE* data, WORD address, BYTE command, BYTE deviceAddress,
                              BYTE count) {
  BYTE report[REPORT_BUFFER_SIZE] = {};
  report[CMD_OFFSET_REPORT_ID] = 0;
  report[CMD_OFFSET_COMMAND] = command;
  report[CMD_OFFSET_DEVICE_ADDRESS] = deviceAddress;
  report[CMD_OFFSET_ADDRESS_LOW] = static_cast<BYTE>(address & 0xFF);
  report[CMD_OFFSET_ADDRESS_HIGH] = static_cast<BYTE>(address >> 8);
  report[CMD_OFFSET_COUNT] = count;
  if (data != nullptr && count != 0) {
    // The data field holds at most one request's worth of bytes.
    const std::size_t copied = count > MAX_CHUNK_BYTES ? MAX_CHUNK_BYTES : count;
    std::memcpy(report + CMD_OFFSET_DATA, data, copied);
  }
  report[CMD_OFFSET_TRAILER] = REPORT_TRAILER;
  LogBytes(report, static_cast<int>(CMD_LOGGED_BYTES));

  CHidApp* hid = m_pHid.get();
  if (hid == nullptr || !IsHandleOpen(hid->m_hWrite)) {
    return;
  }
  DWORD written = 0;
  if (!WriteFile(hid->m_hWrite, report, hid->m_Caps.OutputReportByteLength, &written, nullptr)) {
    hid->CloseHandles();
    hid->m_bConnected = 0;
  }
}
