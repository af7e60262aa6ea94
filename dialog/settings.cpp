// The three operator settings: loaded when the dialog opens, saved on Exit.
#include <cstdlib>
#include <string>

#include "dialog/dorvane_dlg.h"
#include "dialog/id_parsing.h"

namespace {

constexpr const char* kSection = "Dorvane";
constexpr int kSettingLength = 1024;
constexpr int kStoredLength = 4096;  // more than a box holds, so an overlong one shows as such

// The test IDs of the open pid.codes range; the simulated programmer answers to them too.
constexpr const char* kDefaultVendorId = "1209";
constexpr const char* kDefaultProductId = "0001";

std::string DefaultFileName() {
#ifdef _WIN32
  return "C:\\Eeprom_read.txt";
#else
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/Eeprom_read.txt";
#endif
}

struct Setting {
  const char* key;
  int controlId;
  const char* defaultValue;  // null: the default file name
};
constexpr Setting kSettings[] = {
    {"VendorID", IDC_VENDOR_ID, kDefaultVendorId},
    {"ProductID", IDC_PRODUCT_ID, kDefaultProductId},
    {"FileName", IDC_FILE_NAME, nullptr},
};

}  // namespace

BOOL CDorvaneDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  // The operator types no more than the file name box holds; a longer stored name is shown
  // whole, and refused when an operation starts, rather than cut into another file's name.
  ::SendDlgItemMessageA(m_hWnd, IDC_FILE_NAME, EM_LIMITTEXT, FILE_NAME_MAX_LENGTH, 0);
  const std::string defaultFileName = DefaultFileName();
  for (const auto& setting : kSettings) {
    const char* fallback =
        setting.defaultValue != nullptr ? setting.defaultValue : defaultFileName.c_str();
    char value[kStoredLength] = {};
    ::GetProfileStringA(kSection, setting.key, fallback, value, kStoredLength);
    ::SetDlgItemTextA(m_hWnd, setting.controlId, value);
  }

  m_transfer.m_pHid.reset();
  m_transfer.m_pLogFile = nullptr;
  m_transfer.m_pOutFile = nullptr;
  m_transfer.m_pInFile = nullptr;
  m_transfer.m_bConnected = 0;
  m_transfer.m_bRun = 0;
  m_transfer.m_bProgram = 0;
  m_transfer.m_bVerify = 0;
  m_transfer.m_hThread = nullptr;
  m_transfer.m_bIdle = 1;
  return TRUE;
}

UsbIds CDorvaneDlg::SavedUsbIds() {
  char vendor[kStoredLength] = {};
  char product[kStoredLength] = {};
  ::GetProfileStringA(kSection, "VendorID", kDefaultVendorId, vendor, kStoredLength);
  ::GetProfileStringA(kSection, "ProductID", kDefaultProductId, product, kStoredLength);
  return {ParseUsbId(vendor), ParseUsbId(product)};
}

void CDorvaneDlg::SaveSettings() {
  for (const auto& setting : kSettings) {
    char value[kSettingLength] = {};
    ::GetDlgItemTextA(m_hWnd, setting.controlId, value, kSettingLength);
    ::WriteProfileStringA(kSection, setting.key, value);
  }
}
