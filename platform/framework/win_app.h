// The application object: one global instance, started by AfxRun. Its name (the caption of
// every message box) is the executable's file name without folder and extension unless the
// constructor is given one.
#pragma once

#include <string>

#include "platform/framework/cmd_target.h"

class CWnd;

class CWinApp : public CCmdTarget {
 public:
  explicit CWinApp(LPCSTR appName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitInstance();
  virtual int ExitInstance();
  // The message loop after a successful InitInstance. The system's windows are all modal
  // dialogs with loops of their own, so there is nothing left to run here.
  virtual int Run();

  // Kept for the record; settings are not stored under it.
  void SetRegistryKey(LPCSTR key);
  void OnHelp();
  HICON LoadIcon(UINT id) const;

  CWnd* m_pMainWnd = nullptr;
  LPCSTR m_pszAppName = nullptr;
  LPCSTR m_pszRegistryKey = nullptr;

 private:
  friend int AfxRun(int argc, char** argv);
  std::string m_appName;
  std::string m_registryKey;
};

CWinApp* AfxGetApp();
LPCSTR AfxGetAppName();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxEnableControlContainer();
// Owned by the main window, captioned with the application's name.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK);

// The program's entry: InitInstance, then Run when it succeeded. Returns the exit code.
int AfxRun(int argc, char** argv);
