// The buttons: Read, Write and Program start passes, Stop and Exit end them, and the timer
// finishes a completed pass (with Program's read-back and verification).
#include <cstdio>
#include <cstring>
#include <string>

#include "dialog/dorvane_dlg.h"
#include "files/file_error.h"
#include "files/image_file.h"
#include "transfer/reports.h"

namespace {

constexpr WORD kReadFirst = 0x000;
constexpr WORD kReadLast = 0x3FF;  // a read covers the first 1024 bytes only
constexpr WORD kNoDataFirst = 0x7FFF;

}  // namespace

void CDorvaneDlg::StartPass(BYTE command, int progressId, int direction) {
  ::SetTimer(m_hWnd, TIMER_TRANSFER, TIMER_TRANSFER_PERIOD_MS, nullptr);
  // A Program operation keeps its progress on its own button through both passes.
  if (m_bProgram == 0) {
    m_nProgressId = progressId;
  }
  StartWorker(command, direction,
              m_nProgressId == IDC_PROGRAM_EEPROM ? ProgressScale::ProgramHalves
                                                  : ProgressScale::Whole);
}

void CDorvaneDlg::OnReadEeprom() {
  // Program's read-back covers exactly the range its write pass wrote, which m_nMinAddr and
  // m_nMaxAddr still hold.
  const bool readBack = m_bProgram != 0;
  if (!readBack) {
    m_lastOutcome = Outcome::None;
  }
  if (!readBack && ImageFileIsTheLog()) {
    RefuseImageFile("is the log file");
    return;
  }
  if (!OpenLog()) {
    return;
  }
  if (!PreparePass(readBack ? IN_MEMORY_PASS : 0)) {
    AbandonStart();
    return;
  }
  LogText("Start Reading EEPROM\n");
  std::memset(m_Image, 0, IMAGE_SIZE);
  if (!readBack) {
    m_nMinAddr = kReadFirst;
    m_nMaxAddr = kReadLast;
  }
  StartPass(CMD_READ, IDC_READ_EEPROM, 0);
}

bool CDorvaneDlg::LoadImageForWrite() {
  std::memset(m_Image, 0, IMAGE_SIZE);
  m_nMinAddr = kNoDataFirst;
  m_nMaxAddr = 0;
  ImageFileError error;
  // Nothing from a file with a bad line reaches the device.
  if (!ReadImageFile(m_pInFile, m_Image, m_nMinAddr, m_nMaxAddr, &error)) {
    m_lastFailure = {FileNameText().value_or(""),
                     "line " + std::to_string(error.line) + ": " + error.reason};
    ShowOutcome(Outcome::BadLine, error.line);
    return false;
  }
  // Without a data line the pass would have nothing to send and never end.
  if (m_nMinAddr > m_nMaxAddr) {
    m_lastFailure = {FileNameText().value_or(""), "holds no EEPROM data"};
    ShowOutcome(Outcome::NoData);
    return false;
  }
  return true;
}

void CDorvaneDlg::OnWriteEeprom() {
  if (m_bProgram == 0) {
    m_lastOutcome = Outcome::None;
  }
  if (ImageFileIsTheLog()) {
    RefuseImageFile("is the log file");
    return;
  }
  if (!OpenLog()) {
    return;
  }
  if (!PreparePass(1) || m_pInFile == nullptr) {
    AbandonStart();
    return;
  }
  LogText("Start Writing EEPROM\n");
  if (!LoadImageForWrite()) {
    AbandonStart();
    return;
  }
  StartPass(CMD_WRITE, IDC_WRITE_EEPROM, 1);
}

void CDorvaneDlg::OnProgramEeprom() {
  m_lastOutcome = Outcome::None;
  if (ImageFileIsTheLog()) {
    RefuseImageFile("is the log file");
    return;
  }
  if (!OpenLog()) {
    return;
  }
  LogText("Start Programming EEPROM and Verifying\n");
  m_bProgram = 1;
  m_nProgressId = IDC_PROGRAM_EEPROM;
  OnWriteEeprom();
}

void CDorvaneDlg::OnStop() {
  m_bProgram = 0;
  m_bVerify = 0;
  ResetButtons();
  CloseLog();
}

void CDorvaneDlg::OnExit() {
  m_bProgram = 0;
  m_bVerify = 0;
  ResetButtons();
  CloseLog();
  SaveSettings();
  CDialog::OnOK();
}

void CDorvaneDlg::OnCancel() {
  m_bProgram = 0;
  m_bVerify = 0;
  ResetButtons();
  CloseLog();
  CDialog::OnCancel();
}

void CDorvaneDlg::VerifyReadBack() {
  LogText("Start Verifying .....\n");
  m_bVerify = 0;
  // Exactly the range that was written and read back; a mismatch names the byte's address.
  for (int i = m_nMinAddr; i <= m_nMaxAddr && i < IMAGE_SIZE; ++i) {
    const BYTE written = m_Image[VERIFY_COPY_OFFSET + i];
    const BYTE readBack = m_Image[i];
    if (written != readBack) {
      LogText("Verification failure at [%d] byte\n", i);
      LogText("Source is [%02X] <==> Readback is [%02X]\n", written, readBack);
      LogText("Program EEPROM Failed!\n");
      ShowOutcome(Outcome::ProgramFailed);
      return;
    }
  }
  LogText("Program EEPROM succeeded\n");
  ShowOutcome(Outcome::ProgramSucceeded);
}

void CDorvaneDlg::EndDisconnectedPass() {
  LogText("USB device disconnected\n");
  m_lastFailure = {"", "unplugged during the pass"};
  m_bProgram = 0;
  m_bVerify = 0;
  CloseLog();
  ResetButtons();  // a read's image file is left as it was
  ShowOutcome(Outcome::Disconnected);
}

void CDorvaneDlg::FinishPass() {
  // A plain read or write ends here without a message; a failure below says otherwise.
  if (m_bVerify == 0 && m_bProgram == 0) {
    m_lastOutcome = Outcome::Completed;
  }
  // The read pass wrote the whole image file: now it replaces the operator's file.
  if (m_pOutFile != nullptr) {
    m_pOutFile = nullptr;
    const std::optional<std::string> fileName = FileNameText();
    if (!m_outReplacement.Commit()) {
      m_lastFailure = {fileName.value_or(""), FileErrorText(m_outReplacement.Error())};
      ShowOutcome(Outcome::WriteFailed);
    }
  }
  if (m_bVerify != 0) {
    VerifyReadBack();
  }
  if (m_bProgram == 0) {
    m_bVerify = 0;
    if (!m_bKeepLog) {
      CloseLog();
    }
  }
  ResetButtons();
  if (m_bProgram != 0) {
    std::memcpy(m_Image + VERIFY_COPY_OFFSET, m_Image, IMAGE_SIZE);
    OnReadEeprom();
    m_bProgram = 0;
    if (m_hThread != nullptr && m_bRun != 0) {
      m_bVerify = 1;
    }
  }
}

void CDorvaneDlg::FinishCompletedPass() {
  if (m_hThread == nullptr || m_bRun == 0 || m_bIdle == 0) {
    return;
  }
  if (m_bDisconnected != 0) {
    EndDisconnectedPass();
  } else {
    FinishPass();
  }
}

void CDorvaneDlg::OnTimer(UINT_PTR id) {
  if (id == TIMER_TRANSFER) {
    FinishCompletedPass();
  }
  CDialog::OnTimer(id);
}
