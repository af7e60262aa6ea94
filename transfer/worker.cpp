// The transfer worker: moves one address range between the programmer and the image buffer.
#include <algorithm>
#include <cstring>

#include "files/image_format.h"
#include "transfer/addressing.h"
#include "transfer/progress_percent.h"
#include "transfer/reports.h"
#include "transfer/transfer_state.h"

static_assert(REPORT_BUFFER_SIZE >= CHidApp::MAX_REPORT_LENGTH,
              "a reply buffer holds the longest input report the device link accepts");

unsigned __stdcall CTransferState::WorkerThread(void* state) {
  auto* transfer = static_cast<CTransferState*>(state);
  // A pass that is done has nothing left to do: the thread ends at once instead of waiting to
  // be stopped, and says so, so the pass is finished without waiting for the next timer tick.
  while (transfer->m_bRun && !transfer->m_bIdle) {
    if (transfer->m_nDirection == TransferDirection::Read) {
      transfer->ReadStep();
    } else {
      transfer->WriteStep();
    }
  }
  if (transfer->m_bRun) {
    transfer->m_events.OnPassEnded();
  }
  return 0;
}

BYTE CTransferState::SendNextRequest() {
  BYTE count = 0;
  for (;; m_nCurAddr = static_cast<WORD>(m_nCurAddr + count)) {
    if (m_nMaxAddr < m_nCurAddr) {
      return 0;
    }
    count = static_cast<BYTE>(std::min<int>(m_nMaxAddr - m_nCurAddr + 1, MAX_CHUNK_BYTES));
    const bool unchanged = m_nDirection == TransferDirection::Write && m_bSkipHeld &&
                           std::memcmp(m_Image + m_nCurAddr, m_Held + m_nCurAddr, count) == 0;
    const bool unwanted =
        m_bWantedOnly && std::none_of(m_Wanted + m_nCurAddr, m_Wanted + m_nCurAddr + count,
                                      [](BYTE wanted) { return wanted != 0; });
    if (!unchanged && !unwanted) {
      break;
    }
    if (unchanged) {
      m_nWriteReach = m_nCurAddr + count - 1;
    }
  }
  const RequestAddress request = AddressForm(m_nCommand, m_nDevAddr, m_nCurAddr);
  BYTE chunk[MAX_CHUNK_BYTES] = {};
  const BYTE* data = nullptr;
  if (m_nDirection == TransferDirection::Write) {
    std::memcpy(chunk, m_Image + m_nCurAddr, count);
    data = chunk;
  }
  // Set before the report is written: once it is on its way the part may hold its bytes,
  // whatever the write is then told to have done.
  if (m_nDirection == TransferDirection::Write) {
    m_nWriteReach = m_nCurAddr + count - 1;
  }
  SendCommand(data, request.address, m_nCommand, request.deviceAddress, count);
  if (m_nDirection == TransferDirection::Write) {
    ++m_nWriteRequests;
  }
  return count;
}

void CTransferState::EndIfLinkLost(DWORD replyLength) {
  if (replyLength == 0 && (m_pHid == nullptr || !m_pHid->IsConnected())) {
    m_bDisconnected = 1;
    m_bIdle = 1;
  }
}

void CTransferState::FinishRead() {
  if (m_pOutFile != nullptr) {
    WriteImage(m_pOutFile, m_outFormat, m_Image, m_nMinAddr, m_nMaxAddr);
  }
  LogText("Finish EEPROM Reading\n");
  m_bIdle = 1;
}

void CTransferState::ReadStep() {
  if (m_nStep == 1) {
    if (SendNextRequest() == 0) {
      // Only a read of wanted requests gets here: none is left in its range.
      ShowProgress();
      FinishRead();
      return;
    }
    m_nStep = 0;
    return;
  }

  // The whole buffer is cleared, so a log line that runs past the reply shows zeros.
  BYTE reply[REPORT_BUFFER_SIZE] = {};
  const DWORD length = m_pHid ? m_pHid->ReadReport(reply) : 0;
  const int carried = reply[REPLY_OFFSET_STATUS] & REPLY_STATUS_COUNT_MASK;
  if (length <= 3 || length < static_cast<DWORD>(carried) + 2) {
    if (length != 0) ++m_nUnusableReplies;
    EndIfLinkLost(length);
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
    FinishRead();
  } else if ((reply[REPLY_OFFSET_STATUS] & REPLY_STATUS_LAST) != 0) {
    m_nStep = 1;
  }
}

void CTransferState::WriteStep() {
  if (m_nStep == 1) {
    const BYTE sent = SendNextRequest();
    if (sent == 0) {
      // Only a changed-only write gets here: the rest of its range already matched.
      ShowProgress();
      LogText("Finish EEPROM Writing\n");
      m_bIdle = 1;
      return;
    }
    m_nCurAddr = static_cast<WORD>(m_nCurAddr + sent);
    ShowProgress();
    m_nStep = 0;
    return;
  }

  BYTE reply[REPORT_BUFFER_SIZE] = {};
  const DWORD length = m_pHid ? m_pHid->ReadReport(reply) : 0;
  if (length <= 3 || (reply[REPLY_OFFSET_STATUS] & REPLY_STATUS_LAST) == 0) {
    if (length != 0) ++m_nUnusableReplies;
    EndIfLinkLost(length);
    return;
  }
  if (m_nCurAddr > m_nMaxAddr) {
    LogText("Finish EEPROM Writing\n");
    m_bIdle = 1;
  } else {
    m_nStep = 1;
  }
}

void CTransferState::ShowProgress() {
  if (m_progressScale == ProgressScale::Hidden) {
    return;
  }
  const int percent =
      ProgressPercent(m_progressScale, m_nDirection, m_nCurAddr, m_nMinAddr, m_nMaxAddr);
  // The caption changes only with the number, so only a new number is worth a message.
  if (percent != m_shownPercent) {
    m_shownPercent = percent;
    m_events.OnPassProgress(m_nProgressId, percent);
  }
}
