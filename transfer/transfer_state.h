// The transfer state: what a pass works on, the worker thread that runs it, the command sender
// and the log calls. The dialog derives from it and sets each pass up; the worker reports back
// through ITransferEvents only.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>

#include "files/image_format.h"
#include "hid/hid_app.h"
#include "platform/win32_api.h"
#include "transfer/progress_percent.h"
#include "transfer/transfer_events.h"

#if defined(__GNUC__)
#define DORVANE_PRINTF_FORMAT(formatIndex, firstArgument) \
  __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define DORVANE_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

class CTransferState {
 public:
  explicit CTransferState(ITransferEvents& events);
  virtual ~CTransferState();  // a worker still running is stopped first
  CTransferState(const CTransferState&) = delete;
  CTransferState& operator=(const CTransferState&) = delete;

  // Command reports (one per request; traced in the log).
  void SendCommand(const BYTE* data, WORD address, BYTE command, BYTE deviceAddress, BYTE count);

  // The transfer log; both do nothing while no log is open.
  void LogText(const char* format, ...) DORVANE_PRINTF_FORMAT(2, 3);
  void LogBytes(const BYTE* bytes, int count);

  // The transfer worker: one thread per pass, alternating between sending the next request and
  // awaiting the programmer's reply.
  static unsigned __stdcall WorkerThread(void* state);
  void ReadStep();
  void WriteStep();
  void ShowProgress();

  // Starts the worker on the range m_nMinAddr to m_nMaxAddr, with m_nProgressId set.
  void StartWorker(BYTE command, TransferDirection direction, ProgressScale scale);
  // Idle mark, run flag cleared, then waits for the worker to end; a pending reply read is
  // cancelled so the wait never lasts its 5-second limit. Nothing when no worker runs.
  void StopWorker();

  // Transfer state, in the order a pass uses it.
  std::unique_ptr<CHidApp> m_pHid;
  FILE* m_pLogFile = nullptr;
  FILE* m_pOutFile = nullptr;
  ImageFormat m_outFormat = ImageFormat::Text;  // how the read pass writes m_pOutFile
  FILE* m_pInFile = nullptr;
  BYTE m_bConnected = 0;
  std::atomic<BYTE> m_bRun{0};
  std::atomic<BYTE> m_bIdle{1};
  std::atomic<BYTE> m_bProgram{0};
  std::atomic<BYTE> m_bVerify{0};
  // Set by the worker when the link closed under a running pass (unplugged, a failed write or
  // wait): the pass then ends instead of polling a link that will never answer.
  std::atomic<BYTE> m_bDisconnected{0};
  HANDLE m_hThread = nullptr;
  TransferDirection m_nDirection = TransferDirection::Read;
  int m_nStep = 0;
  int m_nProgressId = 0;
  BYTE m_Image[4096]{};
  BYTE m_nCommand = 0;
  BYTE m_nDevAddr = 0;
  WORD m_nMinAddr = 0;
  WORD m_nMaxAddr = 0;
  WORD m_nCurAddr = 0;
  // Changed-only writes: while set, a write request whose bytes already match m_Held (what the
  // part holds) is not sent. Set by whoever starts the pass.
  bool m_bSkipHeld = false;
  BYTE m_Held[2048]{};
  // While set, a request none of whose bytes is marked in m_Wanted (2048 flags by address) is
  // not sent, in either direction: a sparse image's write, or the read of the requests it only
  // partly covers. Set by whoever starts the pass.
  bool m_bWantedOnly = false;
  BYTE m_Wanted[2048]{};
  // Write requests sent by the latest write pass.
  int m_nWriteRequests = 0;
  // The last address the latest write pass has reached: the end of its latest request sent, or
  // passed over because the part already held its bytes; -1 before the first. Requests go out
  // in address order, so the image's bytes up to it may be on the part.
  std::atomic<int> m_nWriteReach{-1};
  // Replies of the latest pass that came but could not be used (cut short, the wrong length,
  // no end mark): a pass that then waits in vain waited on a programmer that answers wrongly.
  std::atomic<int> m_nUnusableReplies{0};

  static constexpr int IMAGE_SIZE = 2048;          // bytes 0 to 2047 of m_Image
  static constexpr int VERIFY_COPY_OFFSET = 2048;  // bytes 2048 to 4095: what Program wrote

 private:
  // Sends the next request of the range (at most 16 bytes, in the pass's addressing form, with
  // the image bytes when writing); returns its byte count, 0 when the range is done. Requests
  // left out of a changed-only write, or without a wanted byte, are passed over (m_nCurAddr
  // moves past them).
  BYTE SendNextRequest();
  // The end of a read pass: the image file written, the finish line logged, the idle mark set.
  void FinishRead();
  // A reply read that found the link closed ends the pass: it would never answer again.
  void EndIfLinkLost(DWORD replyLength);

  ITransferEvents& m_events;
  ProgressScale m_progressScale = ProgressScale::Whole;
  int m_shownPercent = -1;  // the last percentage reported in this pass
};
