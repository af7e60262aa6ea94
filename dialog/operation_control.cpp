// The buttons: Read, Write and Program start passes, Stop and Exit end them, and the timer
// finishes a completed pass (with Program's read-back and verification).
#include <cstdio>
#include <cstring>
#include <string>

#include "dialog/dorvane_dlg.h"
#include "files/file_error.h"
#include "files/image_format.h"
#include "transfer/reports.h"
#include "transfer/request_masks.h"

namespace {

constexpr WORD kReadFirst = 0x000;
constexpr WORD kReadLast = 0x3FF;  // a read covers the first 1024 bytes only
constexpr WORD kNoDataFirst = 0x7FFF;

}  // namespace

void CDorvaneDlg::StartPass(BYTE command, int progressId, TransferDirection direction) {
  ::SetTimer(m_hWnd, TIMER_TRANSFER, TIMER_TRANSFER_PERIOD_MS, nullptr);
  // A Program operation keeps its progress on its own button through both passes.
  if (m_transfer.m_bProgram == 0) {
    m_transfer.m_nProgressId = progressId;
  }
  m_transfer.StartWorker(command, direction,
                         m_transfer.m_nProgressId == IDC_PROGRAM_EEPROM
                             ? ProgressScale::ProgramHalves
                             : ProgressScale::Whole);
}

void CDorvaneDlg::OnReadEeprom() {
  // Program's read-back covers exactly the range its write pass wrote, which m_nMinAddr and
  // m_nMaxAddr still hold.
  const bool readBack = m_transfer.m_bProgram != 0;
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
  if (!PreparePass(readBack ? PassMode::InMemory : PassMode::ReadIntoFile)) {
    EndOperation();
    return;
  }
  m_transfer.LogText("Start Reading EEPROM\n");
  std::memset(m_transfer.m_Image, 0, CTransferState::IMAGE_SIZE);
  if (!readBack) {
    m_transfer.m_nMinAddr = kReadFirst;
    m_transfer.m_nMaxAddr = kReadLast;
    NameWholeRange();
  } else if (!m_bReadBackWholeRange) {
    // Only the requests the write pass sent, those holding a byte the operation names: the
    // others were not written and nothing of them is compared.
    m_transfer.m_bWantedOnly =
        CountNamedBytes(m_Named, m_transfer.m_nMinAddr, m_transfer.m_nMaxAddr) !=
        m_transfer.m_nMaxAddr - m_transfer.m_nMinAddr + 1;
    std::memcpy(m_transfer.m_Wanted, m_Named, sizeof m_transfer.m_Wanted);
  }
  StartPass(CMD_READ, IDC_READ_EEPROM, TransferDirection::Read);
}

void CDorvaneDlg::NameWholeRange() {
  std::memset(m_Named, 0, sizeof m_Named);
  if (m_transfer.m_nMinAddr <= m_transfer.m_nMaxAddr &&
      m_transfer.m_nMaxAddr < CTransferState::IMAGE_SIZE) {
    std::memset(m_Named + m_transfer.m_nMinAddr, 1,
                static_cast<std::size_t>(m_transfer.m_nMaxAddr - m_transfer.m_nMinAddr + 1));
  }
}

bool CDorvaneDlg::LoadImageForWrite() {
  std::memset(m_transfer.m_Image, 0, CTransferState::IMAGE_SIZE);
  std::memset(m_Named, 0, sizeof m_Named);
  m_transfer.m_nMinAddr = kNoDataFirst;
  m_transfer.m_nMaxAddr = 0;
  ImageFileError error;
  // Nothing from a file with a bad line reaches the device.
  if (!ReadImage(m_transfer.m_pInFile, m_inFormat, 0, m_transfer.m_Image, m_transfer.m_nMinAddr,
                 m_transfer.m_nMaxAddr, &error, m_Named)) {
    const std::string file = FileNameText().value_or("");
    if (error.line > 0) {
      m_lastFailure = {file, "line " + std::to_string(error.line) + ": " + error.reason};
      ShowOutcome(Outcome::BadLine, error.line);
    } else {
      m_lastFailure = {file, "holds " + error.reason};
      ShowOutcome(Outcome::BadFile);
    }
    return false;
  }
  // Without a data line the pass would have nothing to send and never end.
  if (m_transfer.m_nMinAddr > m_transfer.m_nMaxAddr) {
    m_lastFailure = {FileNameText().value_or(""), "holds no EEPROM data"};
    ShowOutcome(Outcome::NoData);
    return false;
  }
  return true;
}

void CDorvaneDlg::OnWriteEeprom() {
  if (m_transfer.m_bProgram == 0) {
    m_lastOutcome = Outcome::None;
  }
  if (ImageFileIsTheLog()) {
    RefuseImageFile("is the log file");
    return;
  }
  if (!OpenLog()) {
    return;
  }
  if (!PreparePass(PassMode::WriteFromFile) || m_transfer.m_pInFile == nullptr) {
    EndOperation();
    return;
  }
  m_transfer.LogText("Start Writing EEPROM\n");
  if (!LoadImageForWrite()) {
    EndOperation();
    return;
  }
  StartWritePass(false);
}

void CDorvaneDlg::StartWritePass(bool partsRead) {
  // A sparse image changes only the bytes it names. The requests that also cover bytes it does
  // not name are read first, all in one pass, so that those bytes go back as the part holds
  // them; a changed-only write already knows what the part holds.
  std::memset(m_transfer.m_Wanted, 0, sizeof m_transfer.m_Wanted);
  if (!partsRead && !m_transfer.m_bSkipHeld &&
      MarkPartlyNamedRequests(m_Named, m_transfer.m_nMinAddr, m_transfer.m_nMaxAddr,
                              m_transfer.m_Wanted)) {
    std::memcpy(m_transfer.m_Image + CTransferState::VERIFY_COPY_OFFSET, m_transfer.m_Image,
                CTransferState::IMAGE_SIZE);  // the image, kept aside
    m_bMergeRead = true;
    m_transfer.m_bWantedOnly = true;
    m_transfer.LogText("Start Reading EEPROM\n");
    ::SetTimer(m_hWnd, TIMER_TRANSFER, TIMER_TRANSFER_PERIOD_MS, nullptr);
    if (m_transfer.m_bProgram == 0) {
      m_transfer.m_nProgressId = IDC_WRITE_EEPROM;
    }
    m_transfer.StartWorker(CMD_READ, TransferDirection::Read, ProgressScale::Hidden);
    return;
  }
  // Requests without a named byte are not written at all.
  m_transfer.m_bWantedOnly =
      CountNamedBytes(m_Named, m_transfer.m_nMinAddr, m_transfer.m_nMaxAddr) !=
      m_transfer.m_nMaxAddr - m_transfer.m_nMinAddr + 1;
  std::memcpy(m_transfer.m_Wanted, m_Named, sizeof m_transfer.m_Wanted);
  StartPass(CMD_WRITE, IDC_WRITE_EEPROM, TransferDirection::Write);
}

void CDorvaneDlg::FinishMergeRead() {
  m_bMergeRead = false;
  // The image's bytes where it names them, the part's (just read) elsewhere.
  for (int address = m_transfer.m_nMinAddr;
       address <= m_transfer.m_nMaxAddr && address < CTransferState::IMAGE_SIZE; ++address) {
    if (m_Named[address] != 0) {
      m_transfer.m_Image[address] =
          m_transfer.m_Image[CTransferState::VERIFY_COPY_OFFSET + address];
    }
  }
  const bool keepLog = m_bKeepLog;
  ResetButtons();
  if (!PreparePass(PassMode::InMemory, keepLog)) {
    EndOperation();
    return;
  }
  StartWritePass(true);
}

void CDorvaneDlg::OnProgramEeprom() {
  m_lastOutcome = Outcome::None;
  m_bReadBackWholeRange = false;
  if (ImageFileIsTheLog()) {
    RefuseImageFile("is the log file");
    return;
  }
  if (!BeginProgram()) {
    return;
  }
  OnWriteEeprom();
}

bool CDorvaneDlg::BeginProgram() {
  if (!OpenLog()) {
    return false;
  }
  m_transfer.LogText("Start Programming EEPROM and Verifying\n");
  m_transfer.m_bProgram = 1;
  m_transfer.m_nProgressId = IDC_PROGRAM_EEPROM;
  return true;
}

void CDorvaneDlg::OnStop() { EndOperation(); }

void CDorvaneDlg::OnExit() {
  EndOperation();
  SaveSettings();
  CDialog::OnOK();
}

void CDorvaneDlg::OnCancel() {
  EndOperation();
  CDialog::OnCancel();
}

void CDorvaneDlg::VerifyReadBack() {
  m_transfer.LogText("Start Verifying .....\n");
  m_transfer.m_bVerify = 0;
  // Exactly the range that was written and read back; a mismatch names the byte's address.
  // Only the bytes the image names: a sparse image leaves the others as the part held them.
  for (int i = m_transfer.m_nMinAddr; i <= m_transfer.m_nMaxAddr && i < CTransferState::IMAGE_SIZE;
       ++i) {
    if (m_Named[i] == 0) {
      continue;
    }
    const BYTE written = m_transfer.m_Image[CTransferState::VERIFY_COPY_OFFSET + i];
    const BYTE readBack = m_transfer.m_Image[i];
    if (written != readBack) {
      m_transfer.LogText("Verification failure at [%d] byte\n", i);
      m_transfer.LogText("Source is [%02X] <==> Readback is [%02X]\n", written, readBack);
      m_transfer.LogText("Program EEPROM Failed!\n");
      ShowOutcome(Outcome::ProgramFailed);
      return;
    }
  }
  m_transfer.LogText("Program EEPROM succeeded\n");
  ShowOutcome(Outcome::ProgramSucceeded);
}

void CDorvaneDlg::EndDisconnectedPass() {
  m_transfer.LogText("USB device disconnected\n");
  m_lastFailure = {"", "unplugged during the pass"};
  EndOperation();  // a read's image file is left as it was
  ShowOutcome(Outcome::Disconnected);
}

void CDorvaneDlg::FinishPass() {
  if (m_bMergeRead) {
    FinishMergeRead();
    return;
  }
  // A plain read or write ends here without a message; a failure below says otherwise.
  if (m_transfer.m_bVerify == 0 && m_transfer.m_bProgram == 0) {
    m_lastOutcome = Outcome::Completed;
  }
  // The read pass wrote the whole image file: now it replaces the operator's file.
  if (m_transfer.m_pOutFile != nullptr) {
    m_transfer.m_pOutFile = nullptr;
    const std::optional<std::string> fileName = FileNameText();
    if (!m_outReplacement.Commit()) {
      m_lastFailure = {fileName.value_or(""), FileErrorText(m_outReplacement.Error())};
      ShowOutcome(Outcome::WriteFailed);
    }
  }
  if (m_transfer.m_bVerify != 0) {
    VerifyReadBack();
  }
  if (m_transfer.m_bProgram == 0) {
    m_transfer.m_bVerify = 0;
    if (!m_bKeepLog) {
      CloseLog();
    }
  }
  ResetButtons();
  if (m_transfer.m_bProgram != 0) {
    std::memcpy(m_transfer.m_Image + CTransferState::VERIFY_COPY_OFFSET, m_transfer.m_Image,
                CTransferState::IMAGE_SIZE);
    OnReadEeprom();
    m_transfer.m_bProgram = 0;
    if (m_transfer.m_hThread != nullptr && m_transfer.m_bRun != 0) {
      m_transfer.m_bVerify = 1;
    }
  }
}

void CDorvaneDlg::FinishCompletedPass() {
  if (m_transfer.m_hThread == nullptr || m_transfer.m_bRun == 0 || m_transfer.m_bIdle == 0) {
    return;
  }
  if (m_transfer.m_bDisconnected != 0) {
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
