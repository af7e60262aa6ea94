// The main dialog. It owns all run-time state: the transfer state a pass works on, the device
// object, the image file streams, the worker thread and the transfer log.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/resource.h"
#include "files/image_replacement.h"
#include "hid/hid_app.h"
#include "platform/framework/framework.h"
#include "platform/win32_api.h"

#if defined(__GNUC__)
#define DORVANE_PRINTF_FORMAT(formatIndex, firstArgument) \
  __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define DORVANE_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

inline constexpr UINT_PTR TIMER_TRANSFER = 5095;
inline constexpr UINT TIMER_TRANSFER_PERIOD_MS = 10;
// The worker's progress: wParam the pass number, lParam the control id (low word) and the
// percentage (high word).
inline constexpr UINT WM_TRANSFER_PROGRESS = WM_APP + 1;

class CDorvaneDlg : public CDialog {
 public:
  CDorvaneDlg();
  ~CDorvaneDlg() override;
  CDorvaneDlg(const CDorvaneDlg&) = delete;
  CDorvaneDlg& operator=(const CDorvaneDlg&) = delete;

  BOOL OnInitDialog() override;
  // Escape: a running pass is stopped like Stop before the dialog ends.
  void OnCancel() override;

  // Handlers.
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnExit();
  void OnBrowse();
  void OnWriteEeprom();
  void OnReadEeprom();
  void OnStop();
  void OnTimer(UINT_PTR id);
  void OnProgramEeprom();
  LRESULT OnTransferProgress(WPARAM pass, LPARAM progress);

  // Settings and pass resources.
  void SaveSettings();
  // mode 0: read pass into the image file; 1: write pass from it; READ_BACK_PASS: Program's
  // read-back, which keeps what it reads in the image buffer and opens no file.
  bool PreparePass(int mode);
  void EndPass();
  void ResetButtons();
  bool OpenLog();
  void CloseLog();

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
  // Set by the worker when the link closed under a running pass (unplugged, a failed write or
  // wait): the pass then ends instead of polling a link that will never answer.
  std::atomic<BYTE> m_bDisconnected{0};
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

  HICON m_hIcon = nullptr;

  // Where a read pass writes: a temporary file beside the image file, which replaces it only
  // when the pass completes, so a failed or stopped read never loses the operator's file.
  ImageFileReplacement m_outReplacement;

  static constexpr int IMAGE_SIZE = 2048;        // bytes 0 to 2047 of m_Image
  static constexpr int VERIFY_COPY_OFFSET = 2048;  // bytes 2048 to 4095: what Program wrote
  static constexpr int READ_BACK_PASS = 2;
  // The file name box holds at most this many characters.
  static constexpr int FILE_NAME_MAX_LENGTH = 1023;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  // Shows a message box with a formatted text.
  void ShowMessage(const char* text);
  // The image file name as typed; nothing when the box holds more than FILE_NAME_MAX_LENGTH
  // characters (a longer stored setting), since the name cut short would be another file.
  std::optional<std::string> FileNameText() const;
  // The image file must never be the transfer log: opening the log would empty it first.
  bool ImageFileIsTheLog() const;
  // Refuses to start: the image file cannot be used. Neither file is touched.
  void RefuseImageFile();
  // Reads the image file for a write pass; false (with the message shown) when it cannot be
  // used.
  bool LoadImageForWrite();
  // Back to Idle after a start failure: flags cleared, log closed, buttons restored.
  void AbandonStart();
  // Starts the pass the handler has prepared: the timer, the pass parameters from m_nMinAddr
  // on, and the worker.
  void StartPass(BYTE command, int progressId, int direction);
  // Compares what Program wrote with what it read back, logs and shows the result.
  void VerifyReadBack();
  // Sends the next request of the range (at most 16 bytes, in the pass's addressing form, with
  // the image bytes when writing); returns its byte count, 0 when the range is done.
  BYTE SendNextRequest();
  // A reply read that found the link closed ends the pass: it would never answer again.
  void EndIfLinkLost(DWORD replyLength);
  // The timer's end of a pass whose link closed.
  void EndDisconnectedPass();
  void PostProgress(int percent);
};
