// Builds one command report, traces it in the log and writes it to the programmer.
#include <cstring>

#include "transfer/transfer_state.h"
#include "transfer/reports.h"

static_assert(REPORT_BUFFER_SIZE >= CHidApp::MAX_REPORT_LENGTH,
              "a command buffer holds the longest output report the device link accepts");

void CTransferState::SendCommand(const BYTE* data, WORD address, BYTE command, BYTE deviceAddress,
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

  // Nothing is sent while the link is not open; a failed write closes it.
  if (m_pHid) {
    m_pHid->WriteReport(report);
  }
}
