// Preparing and releasing the resources of a pass: device object, image file, worker thread.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dialog/dorvane_dlg.h"
#include "dialog/id_parsing.h"
#include "files/file_error.h"
#include "files/image_format.h"
#include "files/same_file.h"
#include "files/shared_stream.h"

namespace {

constexpr int kTextLength = 1024;

}  // namespace

std::optional<std::string> CDorvaneDlg::FileNameText() const {
  // One character more than the box may hold tells a longer text from one that fits.
  char text[FILE_NAME_MAX_LENGTH + 2] = {};
  ::GetDlgItemTextA(m_hWnd, IDC_FILE_NAME, text, static_cast<int>(sizeof text));
  std::string name(text);
  if (!FitsImageFileName(name)) return std::nullopt;
  return name;
}

bool CDorvaneDlg::ImageFileIsTheLog() const {
  const std::optional<std::string> fileName = FileNameText();
  return fileName && NamesSameFile(*fileName, m_logPath);
}

void CDorvaneDlg::RefuseImageFile(const std::string& reason) {
  const std::optional<std::string> fileName = FileNameText();
  m_lastFailure = {fileName.value_or(""), reason};
  ShowOutcome(Outcome::FileFailed);
  EndOperation();
}

void CDorvaneDlg::ShowOutcome(Outcome outcome, int line) {
  m_lastOutcome = outcome;
  MessageBox(OutcomeMessage(outcome, line).c_str(), nullptr, MB_OK);
}

bool CDorvaneDlg::OpenLog() {
  if (m_transfer.m_pLogFile != nullptr) {
    return true;
  }
  m_transfer.m_pLogFile = OpenSharedStream(m_logPath.c_str(), "w");
  if (m_transfer.m_pLogFile == nullptr) {
    m_lastFailure = {m_logPath, FileErrorText(errno)};
    ShowOutcome(Outcome::LogFileFailed);
    return false;
  }
  return true;
}

void CDorvaneDlg::CloseLog() {
  if (m_transfer.m_pLogFile != nullptr) {
    std::fclose(m_transfer.m_pLogFile);
    m_transfer.m_pLogFile = nullptr;
  }
}

bool CDorvaneDlg::PreparePass(PassMode mode, bool keepLog) {
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_WRITE_EEPROM), FALSE);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_READ_EEPROM), FALSE);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PROGRAM_EEPROM), FALSE);
  EndPass();
  m_transfer.m_pHid = std::make_unique<CHidApp>();
  m_bKeepLog = keepLog;
  // Only a planned pass or a sparse write sets these, after preparing.
  m_transfer.m_bSkipHeld = false;
  m_transfer.m_bWantedOnly = false;
  m_bMergeRead = false;

  // Program's read-back keeps what it reads in memory: the operator's file is its source and is
  // never rewritten.
  if (mode != PassMode::InMemory) {
    const std::optional<std::string> fileName = FileNameText();
    // A file is written in the format its name says, and read in the one its contents tell.
    std::string reason = "is longer than the file name box holds";
    if (fileName && mode == PassMode::ReadIntoFile) {
      m_transfer.m_outFormat = ImageFormatOfName(*fileName);
      if (m_outReplacement.Open(*fileName, IsBinaryFormat(m_transfer.m_outFormat))) {
        m_transfer.m_pOutFile = m_outReplacement.Stream();
      } else {
        reason = FileErrorText(m_outReplacement.Error());
      }
    } else if (fileName) {
      m_transfer.m_pInFile = OpenImageToRead(*fileName, std::nullopt, m_inFormat);
      if (m_transfer.m_pInFile == nullptr) reason = FileErrorText(errno);
    }
    if ((mode == PassMode::ReadIntoFile ? m_transfer.m_pOutFile : m_transfer.m_pInFile) ==
        nullptr) {
      RefuseImageFile(reason);
      return false;
    }
  }

  char vendor[kTextLength] = {};
  char product[kTextLength] = {};
  ::GetDlgItemTextA(m_hWnd, IDC_VENDOR_ID, vendor, kTextLength);
  ::GetDlgItemTextA(m_hWnd, IDC_PRODUCT_ID, product, kTextLength);
  m_transfer.m_bConnected =
      m_transfer.m_pHid->OpenDevice(ParseUsbId(vendor), ParseUsbId(product),
                                    m_devicePath.empty() ? nullptr : m_devicePath.c_str())
          ? 1
          : 0;
  // A device that was found but could not be opened for the transfer is no connection either:
  // its pass could never move.
  if (m_transfer.m_bConnected == 0 || !m_transfer.m_pHid->IsWriteOpen()) {
    const bool refused = m_transfer.m_bConnected != 0 || ::GetLastError() == ERROR_ACCESS_DENIED;
    m_lastFailure = {"", refused ? "Permission denied" : "none found"};
    ShowOutcome(Outcome::ConnectFailed);
    return false;
  }
  return true;
}

void CDorvaneDlg::EndPass() {
  ::KillTimer(m_hWnd, TIMER_TRANSFER);
  if (m_transfer.m_hThread != nullptr) {
    m_transfer.StopWorker();
    ++m_nPass;  // progress still on its way from the ended pass is dropped
  }
  if (m_transfer.m_pHid) {
    if (m_transfer.m_bConnected != 0) {
      m_transfer.m_pHid->CloseHandles();
    }
    m_transfer.m_bConnected = 0;
    m_transfer.m_pHid.reset();
  }
  if (m_transfer.m_pOutFile != nullptr) {
    m_outReplacement.Abandon();  // an unfinished read leaves the operator's file as it was
    m_transfer.m_pOutFile = nullptr;
  }
  if (m_transfer.m_pInFile != nullptr) {
    std::fclose(m_transfer.m_pInFile);
    m_transfer.m_pInFile = nullptr;
  }
}

void CDorvaneDlg::ResetButtons() {
  EndPass();
  for (const OperationButton& button : OPERATION_BUTTONS) {
    ::SetDlgItemTextA(m_hWnd, button.id, button.caption);
    ::EnableWindow(::GetDlgItem(m_hWnd, button.id), TRUE);
  }
}

void CDorvaneDlg::EndOperation() {
  m_transfer.m_bProgram = 0;
  m_transfer.m_bVerify = 0;
  // The worker is stopped before the log it writes to is closed.
  ResetButtons();
  CloseLog();
}

DialogState CDorvaneDlg::State() const {
  return DialogState{
      m_transfer.m_hThread != nullptr,
      m_transfer.m_hThread != nullptr && m_transfer.m_bRun != 0 && m_transfer.m_bIdle != 0,
      m_transfer.m_pHid != nullptr,
      m_transfer.m_pLogFile != nullptr,
      m_transfer.m_bProgram != 0,
      m_transfer.m_bVerify != 0,
      m_nPass};
}
