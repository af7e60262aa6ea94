/*
 * Defines the single application object, whose start-up shows the main dialog modally and then
 * ends.
 */
#include "app/dorvane_app.h"

#include "dialog/dorvane_dlg.h"

BEGIN_MESSAGE_MAP(CDorvaneApp, CWinApp)
  ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CDorvaneApp::CDorvaneApp() = default;

CDorvaneApp theApp;

BOOL CDorvaneApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&controls);

  CWinApp::InitInstance();
  AfxEnableControlContainer();
  SetRegistryKey("Local AppWizard-Generated Applications");

  CDorvaneDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  // The main window points at the dialog only while DoModal runs, and is cleared before the stack
  // object goes away.
  m_pMainWnd = nullptr;
  // The dialog has ended: no message loop of the application's own.
  return FALSE;
}
