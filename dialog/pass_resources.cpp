// Preparing and releasing the resources of a pass: device object, image file, worker thread.
#include <cstdio>
#include <cstring>
#include <string>

#include "dialog/dorvane_dlg.h"
#include "dialog/id_parsing.h"
#include "files/same_file.h"
#include "files/shared_stream.h"

namespace {

constexpr int kTextLength = 1024;
constexpr const char* kLogFileName = "HidLog.txt";
// While stopping, a pending reply read is cancelled again at this interval until the worker has
// ended, so Stop never waits out the 5-second reply limit.
constexpr DWORD kStopPollMs = 5;

}  // namespace

std::optional<std::string> CDorvaneDlg::FileNameText() const {
  // One character more than the box may hold tells a longer text from one that fits.
  char text[FILE_NAME_MAX_LENGTH + 2] = {};
  ::GetDlgItemTextA(m_hWnd, IDC_FILE_NAME, text, static_cast<int>(sizeof text));
  if (std::strlen(text) > static_cast<std::size_t>(FILE_NAME_MAX_LENGTH)) return std::nullopt;
  return std::string(text);
}

bool CDorvaneDlg::ImageFileIsTheLog() const {
  const std::optional<std::string> fileName = FileNameText();
  return fileName && NamesSameFile(*fileName, kLogFileName);
}

void CDorvaneDlg::RefuseImageFile() {
  ShowMessage("Fail to open input/output file!");
  AbandonStart();
}

void CDorvaneDlg::ShowMessage(const char* text) { MessageBox(text, nullptr, MB_OK); }

bool CDorvaneDlg::OpenLog() {
  if (m_pLogFile != nullptr) {
    return true;
  }
  m_pLogFile = OpenSharedStream(kLogFileName, "w");
  if (m_pLogFile == nullptr) {
    ShowMessage("Fail to open log file!");
    return false;
  }
  return true;
}

void CDorvaneDlg::CloseLog() {
  if (m_pLogFile != nullptr) {
    std::fclose(m_pLogFile);
    m_pLogFile = nullptr;
  }
}

bool CDorvaneDlg::PreparePass(int mode) {
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_WRITE_EEPROM), FALSE);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_READ_EEPROM), FALSE);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PROGRAM_EEPROM), FALSE);
  EndPass();
  m_pHid = std::make_unique<CHidApp>();

  // Program's read-back keeps what it reads in memory: the operator's file is its source and is
  // never rewritten.
  if (mode != READ_BACK_PASS) {
    const std::optional<std::string> fileName = FileNameText();
    if (fileName && mode == 0) {
      if (m_outReplacement.Open(*fileName)) {
        m_pOutFile = m_outReplacement.Stream();
      }
    } else if (fileName) {
      m_pInFile = OpenSharedStream(fileName->c_str(), "r");
    }
    if ((mode == 0 ? m_pOutFile : m_pInFile) == nullptr) {
      RefuseImageFile();
      return false;
    }
  }

  char vendor[kTextLength] = {};
  char product[kTextLength] = {};
  ::GetDlgItemTextA(m_hWnd, IDC_VENDOR_ID, vendor, kTextLength);
  ::GetDlgItemTextA(m_hWnd, IDC_PRODUCT_ID, product, kTextLength);
  m_bConnected = m_pHid->OpenDevice(ParseUsbId(vendor), ParseUsbId(product)) ? 1 : 0;
  // A device that was found but could not be opened for the transfer is no connection either:
  // its pass could never move.
  if (m_bConnected == 0 || !IsHandleOpen(m_pHid->m_hWrite)) {
    ShowMessage("Fail to connect USB device!");
    OnStop();
    return false;
  }
  HidD_GetHidGuid(&m_HidGuid);
  m_nInReportLen = m_pHid->m_Caps.InputReportByteLength;
  m_nOutReportLen = m_pHid->m_Caps.OutputReportByteLength;
  return true;
}

void CDorvaneDlg::EndPass() {
  ::KillTimer(m_hWnd, TIMER_TRANSFER);
  if (m_hThread != nullptr) {
    m_bIdle = 1;
    m_bRun = 0;
    do {
      if (m_pHid) {
        m_pHid->CancelPendingRead();
      }
    } while (WaitForSingleObject(m_hThread, kStopPollMs) == WAIT_TIMEOUT);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    ++m_nPass;  // progress still on its way from the ended pass is dropped
  }
  if (m_pHid) {
    if (m_bConnected != 0) {
      m_pHid->CloseHandles();
    }
    m_bConnected = 0;
    m_pHid.reset();
  }
  if (m_pOutFile != nullptr) {
    m_outReplacement.Abandon();  // an unfinished read leaves the operator's file as it was
    m_pOutFile = nullptr;
  }
  if (m_pInFile != nullptr) {
    std::fclose(m_pInFile);
    m_pInFile = nullptr;
  }
}

void CDorvaneDlg::ResetButtons() {
  EndPass();
  const struct {
    int id;
    const char* caption;
  } buttons[] = {
      {IDC_READ_EEPROM, "Read EEPROM"},
      {IDC_WRITE_EEPROM, "Write EEPROM"},
      {IDC_PROGRAM_EEPROM, "Program EEPROM"},
  };
  for (const auto& button : buttons) {
    ::SetDlgItemTextA(m_hWnd, button.id, button.caption);
    ::EnableWindow(::GetDlgItem(m_hWnd, button.id), TRUE);
  }
}

void CDorvaneDlg::AbandonStart() {
  m_bProgram = 0;
  m_bVerify = 0;
  CloseLog();
  ResetButtons();
}
