// The transfer worker: moves one address range between the programmer and the image buffer.
#include <algorithm>
#include <cstring>

#include "dialog/dorvane_dlg.h"
#include "files/image_file.h"
#include "transfer/addressing.h"
#include "transfer/progress_percent.h"
#include "transfer/reports.h"

static_assert(REPORT_BUFFER_SIZE >= CHidApp::MAX_REPORT_LENGTH,
              "a reply buffer holds the longest input report the device link accepts");

unsigned __stdcall CDorvaneDlg::WorkerThread(void* dialog) {
  auto* dlg = static_cast<CDorvaneDlg*>(dialog);
  while (dlg->m_bRun) {
    if (dlg->m_bIdle) {
      Sleep(2);
    } else if (dlg->m_nDirection == 0) {
      dlg->ReadStep();
    } else {
      dlg->WriteStep();
    }
  }
  return 0;
}

BYTE CDorvaneDlg::SendNextRequest() {
  if (m_nMaxAddr < m_nCurAddr) {
    return 0;
  }
  const BYTE count = static_cast<BYTE>(std::min<int>(m_nMaxAddr - m_nCurAddr + 1, MAX_CHUNK_BYTES));
  const RequestAddress request = AddressForm(m_nCommand, m_nDevAddr, m_nCurAddr);
  BYTE chunk[MAX_CHUNK_BYTES] = {};
  const BYTE* data = nullptr;
  if (m_nDirection == 1) {
    std::memcpy(chunk, m_Image + m_nCurAddr, count);
    data = chunk;
  }
  SendCommand(data, request.address, m_nCommand, request.deviceAddress, count);
  return count;
}

void CDorvaneDlg::PauseIfLinkClosed(DWORD replyLength) {
  if (replyLength == 0 && (m_pHid == nullptr || !IsHandleOpen(m_pHid->m_hRead))) {
    Sleep(2);
  }
}

void CDorvaneDlg::ReadStep() {
  if (m_nStep == 1) {
    SendNextRequest();
    m_nStep = 0;
    return;
  }

  // The whole buffer is cleared, so a log line that runs past the reply shows zeros.
  BYTE reply[REPORT_BUFFER_SIZE] = {};
  const DWORD length = m_pHid ? m_pHid->ReadReport(reply) : 0;
  const int carried = reply[REPLY_OFFSET_STATUS] & REPLY_STATUS_COUNT_MASK;
  if (length <= 3 || length < static_cast<DWORD>(carried) + 2) {
    PauseIfLinkClosed(length);
    return;
  }
  // The line shows bytes 0 to n, never past the reply buffer.
  LogBytes(reply, static_cast<int>(std::min<DWORD>(length + 1, REPORT_BUFFER_SIZE)));

  // Bytes past the image buffer's last address are dropped, never stored beyond it.
  const int storable = std::clamp(IMAGE_SIZE - static_cast<int>(m_nCurAddr), 0, carried);
  std::memcpy(m_Image + m_nCurAddr, reply + REPLY_OFFSET_DATA, static_cast<std::size_t>(storable));
  m_nCurAddr = static_cast<WORD>(m_nCurAddr + carried);
  ShowProgress();

  if (m_nCurAddr > m_nMaxAddr) {
    if (m_pOutFile != nullptr) {
      WriteImageFile(m_pOutFile, m_Image, m_nMinAddr, m_nMaxAddr);
    }
    LogText("Finish EEPROM Reading\n");
    m_bIdle = 1;
  } else if ((reply[REPLY_OFFSET_STATUS] & REPLY_STATUS_LAST) != 0) {
    m_nStep = 1;
  }
}

void CDorvaneDlg::WriteStep() {
  if (m_nStep == 1) {
    const BYTE sent = SendNextRequest();
    if (sent != 0) {
      m_nCurAddr = static_cast<WORD>(m_nCurAddr + sent);
      ShowProgress();
    }
    m_nStep = 0;
    return;
  }

  BYTE reply[REPORT_BUFFER_SIZE] = {};
  const DWORD length = m_pHid ? m_pHid->ReadReport(reply) : 0;
  if (length <= 3 || (reply[REPLY_OFFSET_STATUS] & REPLY_STATUS_LAST) == 0) {
    PauseIfLinkClosed(length);
    return;
  }
  if (m_nCurAddr > m_nMaxAddr) {
    LogText("Finish EEPROM Writing\n");
    m_bIdle = 1;
  } else {
    m_nStep = 1;
  }
}

void CDorvaneDlg::ShowProgress() {
  PostProgress(ProgressPercent(m_nProgressId, m_nDirection, m_nCurAddr, m_nMinAddr, m_nMaxAddr));
}
