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

class CDorvaneDlg {
 public:
  CDorvaneDlg();
  virtual ~CDorvaneDlg();
  CDorvaneDlg(const CDorvaneDlg&) = delete;
  CDorvaneDlg& operator=(const CDorvaneDlg&) = delete;

  // Command reports (one per request; traced in the log).
  void SendCommand(const BYTE* data, WORD address, BYTE command, BYTE deviceAddress, BYTE count);

  // The transfer log; both do nothing while no log is open.
  void LogText(const char* text);
  void LogBytes(const BYTE* bytes, int count);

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

  static constexpr int IMAGE_SIZE = 2048;        // bytes 0 to 2047 of m_Image
  static constexpr int VERIFY_COPY_OFFSET = 2048;  // bytes 2048 to 4095: what Program wrote
};
