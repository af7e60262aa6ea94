// The main dialog. It owns all run-time state: the transfer state a pass works on,
// the device object, the image file streams, the worker thread and the transfer log. Callers
// (the command line, tests, benchmarks) see its surface below, never its members.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "dialog/outcome.h"
#include "dialog/resource.h"
#include "files/address_range.h"
#include "files/image_file_name.h"
#include "files/image_replacement.h"
#include "files/transfer_log.h"
#include "platform/framework/framework.h"
#include "platform/win32_api.h"
#include "transfer/transfer_state.h"

inline constexpr UINT_PTR TIMER_TRANSFER = 5095;
inline constexpr UINT TIMER_TRANSFER_PERIOD_MS = 10;
// The worker's progress: wParam the pass number, lParam the control id (low word) and the
// percentage (high word).
inline constexpr UINT WM_TRANSFER_PROGRESS = WM_APP + 1;
// The worker has ended its pass: wParam the pass number.
inline constexpr UINT WM_TRANSFER_DONE = WM_APP + 2;

// A pass beyond the buttons' own, for callers with operations of their own (the command line):
// its range and bytes are given instead of coming from the image file, and no file is read or
// written. The log, the device search, the progress, the outcomes and Stop are the buttons'.
struct PassPlan {
  enum class Kind { Read, Write, Program };
  Kind kind = Kind::Read;
  AddressRange range{0, 0};
  const BYTE* image = nullptr;  // Write, Program: 2048 bytes by address; the range's are sent
  // Write, Program: what the part holds (2048 bytes by address); a request whose bytes already
  // match it is not sent. Nothing: every request is sent.
  const BYTE* held = nullptr;
  // Write, Program, without `held`: what the part holds (2048 bytes by address) in the requests
  // the named bytes only partly fill, read before by the caller; those are not read again.
  const BYTE* heldAround = nullptr;
  // The bytes of the range the pass is about (2048 flags by address), for a sparse image: a
  // request without one is neither read nor written, the others of a write keep the part's
  // contents (from `held`, else read first), and Program compares only these. Nothing: the
  // whole range.
  const BYTE* named = nullptr;
  // Program: its read-back reads the whole range, not only the requests the write sent (a
  // caller that keeps the read-back as a file needs every byte of it).
  bool readBackWholeRange = false;
  bool keepLog = false;  // another pass of the same operation follows and goes to the same log
};

// What a pass does with the image file.
enum class PassMode {
  ReadIntoFile,   // the Read button: the part's bytes replace the image file
  WriteFromFile,  // the Write button and Program's write: the image file's bytes go out
  InMemory,       // Program's read-back and planned passes: bytes stay in the image buffer
};

// A programmer's IDs.
struct UsbIds {
  WORD vendor;
  WORD product;
};

// What the dialog holds at a moment, for callers that check it.
struct DialogState {
  bool passRunning;     // a worker runs
  bool passComplete;    // its pass is done and waits for the timer to finish it
  bool deviceOpen;      // a device object exists
  bool logOpen;
  bool programPending;  // a Program operation's read-back is still to start
  bool verifyPending;   // the running read-back is to be verified
  unsigned pass;        // numbers the passes; changes when one ends
};

class CDorvaneDlg : public CDialog, private ITransferEvents {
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
  // Finishes the pass at once, as the next timer tick would have.
  LRESULT OnTransferDone(WPARAM pass, LPARAM);

  // Settings and pass resources.
  void SaveSettings();
  // The device found and opened, and for a file pass the image file opened, with the buttons
  // disabled; false (its message shown) when the pass cannot start. `keepLog`: another pass
  // of the same operation follows and writes to the same log.
  bool PreparePass(PassMode mode, bool keepLog = false);
  void EndPass();
  void ResetButtons();
  bool OpenLog();
  void CloseLog();

  // The surface for callers.
  bool IsPassRunning() const { return m_transfer.m_hThread != nullptr; }
  DialogState State() const;
  // The range of the latest pass: a read's 0x000-0x3FF, a write's or a Program's file range.
  AddressRange LastRange() const { return {m_transfer.m_nMinAddr, m_transfer.m_nMaxAddr}; }
  // How the latest operation ended; None while it runs or when it was stopped.
  Outcome LastOutcome() const { return m_lastOutcome; }
  // The 2048 bytes the latest pass read or wrote, indexed by address.
  const BYTE* ImageBuffer() const { return m_transfer.m_Image; }
  // What the latest Program operation wrote and verified against, indexed by address.
  const BYTE* WrittenImage() const {
    return m_transfer.m_Image + CTransferState::VERIFY_COPY_OFFSET;
  }
  // The write requests the latest write pass sent.
  int WriteRequestsSent() const { return m_transfer.m_nWriteRequests; }
  // The last address the latest write pass reached (sent, or found already held); -1 when it
  // sent nothing. A byte the pass writes at or below it may be on the part.
  int WriteReach() const { return m_transfer.m_nWriteReach; }
  // Replies of the latest pass that came but could not be used.
  int UnusableReplies() const { return m_transfer.m_nUnusableReplies; }
  // The addresses the latest operation was about (2048 flags): its whole range, or the bytes a
  // sparse image file names.
  const BYTE* NamedBytes() const { return m_Named; }

  // Starts a planned pass; false when it did not start (its message shown, as a button's would
  // be; nothing at all for a plan whose range lies outside the part or has no bytes to write).
  bool StartPlannedPass(const PassPlan& plan);
  // With a path, the programmer is searched for at that path only, for a bench with several
  // programmers of the same IDs; empty: the first with the IDs, as always.
  void SetDevicePath(std::string path) { m_devicePath = std::move(path); }
  // Where the transfer log goes; TRANSFER_LOG_NAME in the current folder unless set.
  void SetLogPath(std::string path) { m_logPath = std::move(path); }
  const std::string& LogPath() const { return m_logPath; }
  // Told on the dialog's thread of each percentage a pass shows on its button, as shown: for
  // callers without a window (the command line, the station).
  void SetProgressListener(std::function<void(int percent)> listener) {
    m_progressListener = std::move(listener);
  }
  // The file and reason behind the latest failure outcome.
  const FailureCause& LastFailure() const { return m_lastFailure; }
  // The IDs the boxes show when the dialog opens: the saved settings, else the defaults.
  static UsbIds SavedUsbIds();

  // The file name box holds at most this many characters.
  static constexpr int FILE_NAME_MAX_LENGTH = static_cast<int>(IMAGE_FILE_NAME_MAX_LENGTH);

 protected:
  DECLARE_MESSAGE_MAP()

  // For tests where no programmer can answer: a running pass stood in for by a handle that
  // ending the pass waits on and closes (a signalled event ends it at once).
  void StandInForRunningPass(HANDLE worker) { m_transfer.m_hThread = worker; }

 private:
  // Post the news to the dialog thread; never wait on it.
  void OnPassProgress(int progressId, int percent) override;
  void OnPassEnded() override;
  // The end of a pass the worker has completed, from the timer or the worker's own message;
  // whichever comes second finds nothing left to do.
  void FinishCompletedPass();
  // Shows an outcome's message box and keeps the outcome.
  void ShowOutcome(Outcome outcome, int line = 0);
  // The image file name as typed; nothing when the box holds more than FILE_NAME_MAX_LENGTH
  // characters (a longer stored setting), since the name cut short would be another file.
  std::optional<std::string> FileNameText() const;
  // The image file must never be the transfer log: opening the log would empty it first.
  bool ImageFileIsTheLog() const;
  // Refuses to start: the image file cannot be used, for `reason`. Neither file is touched.
  void RefuseImageFile(const std::string& reason);
  // Reads the image file for a write pass; false (with the message shown) when it cannot be
  // used.
  bool LoadImageForWrite();
  // Back to Idle, from Stop, Exit, Escape, an unplugged device or a start that failed: the
  // Program and verify flags cleared, the pass ended, the buttons restored, the log closed.
  void EndOperation();
  // The start of a Program operation, from its button or a planned pass: the log opened and
  // its first line written, the flags and progress set; false when the log cannot be opened.
  bool BeginProgram();
  // Starts the pass the handler has prepared: the timer, then the worker over m_nMinAddr to
  // m_nMaxAddr.
  void StartPass(BYTE command, int progressId, TransferDirection direction);
  // Starts the write pass of m_Image over m_nMinAddr to m_nMaxAddr, or first (unless
  // `partsRead`) the read of the requests a sparse image only partly covers.
  void StartWritePass(bool partsRead);
  // The timer's end of that read: the part's bytes go where the image names none, then the
  // write pass starts.
  void FinishMergeRead();
  // Every address of m_nMinAddr to m_nMaxAddr counts, and no other.
  void NameWholeRange();
  // Compares what Program wrote with what it read back, logs and shows the result.
  void VerifyReadBack();
  // The timer's end of a pass whose link closed.
  void EndDisconnectedPass();
  // The timer's end of a completed pass: the read's file, Program's verification or read-back.
  void FinishPass();

  // What a pass works on, the worker and the log; it reports back through ITransferEvents.
  CTransferState m_transfer{static_cast<ITransferEvents&>(*this)};

  // Numbers the passes, so that a progress post that arrives after its pass has ended is
  // dropped. Changed only while no worker runs.
  unsigned m_nPass = 0;

  HICON m_hIcon = nullptr;

  // Where a read pass writes: a temporary file beside the image file, which replaces it only
  // when the pass completes, so a failed or stopped read never loses the operator's file.
  ImageFileReplacement m_outReplacement;
  ImageFormat m_inFormat = ImageFormat::Text;  // of the image file a write pass reads

  // The addresses the operation is about (see NamedBytes).
  BYTE m_Named[CTransferState::IMAGE_SIZE]{};
  // The read before a sparse write runs; its end starts the write.
  bool m_bMergeRead = false;
  // Program's read-back reads the whole range (see PassPlan::readBackWholeRange).
  bool m_bReadBackWholeRange = false;

  Outcome m_lastOutcome = Outcome::None;

  // The planned pass that ends now is followed by another of the same operation: the log stays.
  bool m_bKeepLog = false;
  std::string m_devicePath;
  std::function<void(int percent)> m_progressListener;
  std::string m_logPath = TRANSFER_LOG_NAME;
  FailureCause m_lastFailure;
};
