/*
 * Holds part of the main dialog's code. The message map routes button clicks, the timer and the
 * worker's progress and done posts to their handlers. Also here are construction, destruction, the
 * painting of the minimized window and the Browse chooser.
 */
#include "dialog/dorvane_dlg.h"

#include <cstring>
#include <memory>

BEGIN_MESSAGE_MAP(CDorvaneDlg, CDialog)
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_BN_CLICKED(IDOK, &CDorvaneDlg::OnExit)
  ON_BN_CLICKED(IDC_BROWSE, &CDorvaneDlg::OnBrowse)
  ON_BN_CLICKED(IDC_WRITE_EEPROM, &CDorvaneDlg::OnWriteEeprom)
  ON_BN_CLICKED(IDC_READ_EEPROM, &CDorvaneDlg::OnReadEeprom)
  ON_BN_CLICKED(IDC_STOP, &CDorvaneDlg::OnStop)
  ON_WM_TIMER()
  ON_BN_CLICKED(IDC_PROGRAM_EEPROM, &CDorvaneDlg::OnProgramEeprom)
  ON_MESSAGE(WM_TRANSFER_PROGRESS, &CDorvaneDlg::OnTransferProgress)
  ON_MESSAGE(WM_TRANSFER_DONE, &CDorvaneDlg::OnTransferDone)
END_MESSAGE_MAP()

CDorvaneDlg::CDorvaneDlg() : CDialog(IDD_DORVANE_DIALOG) {
  // The icon is loaded once and serves both the minimized window's painting and the drag icon.
  m_hIcon = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME));
}

// However the dialog ends, no worker outlives it and the log is closed.
CDorvaneDlg::~CDorvaneDlg() {
  // The pass is ended before the log is closed.
  EndPass();
  CloseLog();
}

void CDorvaneDlg::OnPaint() {
  if (!IsIconic()) {
    CDialog::OnPaint();
    return;
  }
  // Only a minimized dialog is drawn here: the background is erased through the icon-erase
  // message, then the icon is centred. For example, a 36-wide client and a 32-wide icon give x =
  // (36 - 32 + 1) / 2 = 2.
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  const int iconWidth = ::GetSystemMetrics(SM_CXICON);
  const int iconHeight = ::GetSystemMetrics(SM_CYICON);
  RECT client{};
  GetClientRect(&client);
  const int x = (client.right - client.left - iconWidth + 1) / 2;
  const int y = (client.bottom - client.top - iconHeight + 1) / 2;
  dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CDorvaneDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CDorvaneDlg::OnBrowse() {
  auto chooser = std::make_unique<CFileDialog>(TRUE, nullptr, nullptr,
                                               OFN_EXPLORER | OFN_NONETWORKBUTTON,
                                               "All Files (*.*) | *.*||", this);
  // A cancelled chooser leaves the box as it was.
  if (chooser->DoModal() != IDOK) return;
  const std::string path = chooser->GetPathName();
  // Cut to fit the box it would name another file: refused as a long stored name is, and the
  // box keeps what it held.
  if (!FitsImageFileName(path)) {
    MessageBox(OutcomeMessage(Outcome::FileFailed).c_str(), nullptr, MB_OK);
    return;
  }
  ::SetDlgItemTextA(m_hWnd, IDC_FILE_NAME, path.c_str());
}
