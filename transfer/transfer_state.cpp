#include "transfer/transfer_state.h"

#include "transfer/reports.h"

namespace {

// While stopping, a pending reply read is cancelled again at this interval until the worker has
// ended, so Stop never waits out the 5-second reply limit.
constexpr DWORD kStopPollMs = 5;

}  // namespace

CTransferState::CTransferState(ITransferEvents& events) : m_events(events) {}

CTransferState::~CTransferState() { StopWorker(); }

void CTransferState::StartWorker(BYTE command, TransferDirection direction,
                                 ProgressScale scale) {
  m_nCommand = command;
  m_nDevAddr = EEPROM_DEV_ADDR;
  m_nCurAddr = m_nMinAddr;
  m_nDirection = direction;
  if (direction == TransferDirection::Write) {
    m_nWriteRequests = 0;
    m_nWriteReach = -1;
  }
  m_progressScale = scale;
  m_shownPercent = -1;
  m_nUnusableReplies = 0;
  m_nStep = 1;
  m_bDisconnected = 0;
  m_bRun = 1;
  m_bIdle = 0;
  m_hThread = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 512, &CTransferState::WorkerThread, this, 0, nullptr));
}

void CTransferState::StopWorker() {
  if (m_hThread == nullptr) {
    return;
  }
  m_bIdle = 1;
  m_bRun = 0;
  do {
    if (m_pHid) {
      m_pHid->CancelPendingRead();
    }
  } while (WaitForSingleObject(m_hThread, kStopPollMs) == WAIT_TIMEOUT);
  CloseHandle(m_hThread);
  m_hThread = nullptr;
}
