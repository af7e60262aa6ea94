// The main dialog. It owns all run-time state: the transfer state a pass works on, the device
// object, the image file streams, the worker thread and the transfer log.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "app/resource.h"
#include "hid/hid_app.h"
#include "platform/win32_api.h"

#if defined(__GNUC__)
#define DORVANE_PRINTF_FORMAT(formatIndex, firstArgument) \
  __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define DORVANE_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

class CDorvaneDlg {
 public:
  CDorvaneDlg();
  virtual ~CDorvaneDlg();
  CDorvaneDlg(const CDorvaneDlg&) = delete;
  CDorvaneDlg& operator=(const CDorvaneDlg&) = delete;

  // Command reports (one per request; traced in the log).
  void SendCommand(const BYTE* data, WORD address, BYTE command, BYTE deviceAddress, BYTE count);

  // The transfer log; both do nothing while no log is open.
  void LogText(const char* format, ...) DORVANE_PRINTF_FORMAT(2, 3);
  void LogBytes(const BYTE* bytes, int count);

  // The transfer worker: one thread per pass, alternating between sending the next request and
  // awaiting the programmer's reply.
  static unsigned __stdcall WorkerThread(void* dialog);
  void ReadStep();
  void WriteStep();
  void ShowProgress();

  // Transfer state, in the order a pass uses it.
  std::unique_ptr<CHidApp> m_pHid;
  FILE* m_pLogFile = nullptr;
  FILE* m_pOutFile = nullptr;
  FILE* m_pInFile = nullptr;
  GUID m_HidGuid{};
  BYTE m_bConnected = 0;
  WORD m_nInReportLen = 0;
  WORD m_nOutReportLen = 0;
  std::atomic<BYTE> m_bRun{0};
  std::atomic<BYTE> m_bIdle{1};
  std::atomic<BYTE> m_bProgram{0};
  std::atomic<BYTE> m_bVerify{0};
  HANDLE m_hThread = nullptr;
  DWORD m_nThreadId = 0;
  int m_nDirection = 0;
  int m_nStep = 0;
  int m_nProgressId = 0;
  BYTE m_Image[4096]{};
  BYTE m_nCommand = 0;
  BYTE m_nDevAddr = 0;
  WORD m_nMinAddr = 0;
  WORD m_nMaxAddr = 0;
  WORD m_nCurAddr = 0;

  // Numbers the passes, so that a progress post that arrives after its pass has ended is
  // dropped. Changed only while no worker runs.
  unsigned m_nPass = 0;

  static constexpr int IMAGE_SIZE = 2048;        // bytes 0 to 2047 of m_Image
  static constexpr int VERIFY_COPY_OFFSET = 2048;  // bytes 2048 to 4095: what Program wrote

 private:
  // Size and address form of the next request; false (and step 0) when the range is done.
  bool NextRequest(BYTE& count, BYTE& deviceAddress, WORD& address);
  // A reply read that found the link closed returns at once; this keeps such polls from
  // pinning a core until the pass is stopped.
  void PauseIfLinkClosed(DWORD replyLength);
  void PostProgress(int percent);
};
