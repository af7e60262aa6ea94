/*
 * Keeps the first CWinApp constructed as the global application that the Afx functions read, and
 * runs it through AfxRun. Its name comes from the constructor, otherwise from the executable's
 * base name, and then from argv[0] if that is empty.
 */
#include "platform/framework/win_app.h"

#include <cstdio>

#include "platform/framework/app_name.h"
#include "platform/framework/wnd.h"
#ifdef _WIN32
#include "platform/framework/win32/message_box_route.h"
#endif

namespace {

CWinApp* g_app = nullptr;

const std::string& FallbackAppName() {
  // Computed once, on first use.
  static const std::string name = framework::ExecutableBaseName();
  return name;
}

}  // namespace

CWinApp::CWinApp(LPCSTR appName)
    : m_appName(appName != nullptr ? appName : framework::ExecutableBaseName()) {
  // Points into m_appName, so it must be reset whenever that string changes, as AfxRun does.
  m_pszAppName = m_appName.c_str();
  // Only the first application becomes global; a second one is ignored while the first lives.
  if (g_app == nullptr) g_app = this;
}

CWinApp::~CWinApp() {
  // Another instance's destruction leaves the global untouched.
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

int CWinApp::Run() { return ExitInstance(); }

void CWinApp::SetRegistryKey(LPCSTR key) {
  m_registryKey = key != nullptr ? key : "";
  m_pszRegistryKey = m_registryKey.c_str();
}

// There is no help file to open.
void CWinApp::OnHelp() {}

HICON CWinApp::LoadIcon(UINT id) const {
  return ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
}

CWinApp* AfxGetApp() { return g_app; }

LPCSTR AfxGetAppName() {
  if (g_app != nullptr && g_app->m_pszAppName != nullptr) return g_app->m_pszAppName;
  // With no application, message boxes still get the executable's name as caption.
  return FallbackAppName().c_str();
}

CWnd* AfxGetMainWnd() { return g_app != nullptr ? g_app->m_pMainWnd : nullptr; }

HINSTANCE AfxGetInstanceHandle() {
#ifdef _WIN32
  return ::GetModuleHandleA(nullptr);
#else
  return nullptr;  // resources are registered in tables here, not loaded from the module
#endif
}

HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

void AfxEnableControlContainer() {}

int AfxMessageBox(LPCSTR text, UINT type) {
  CWnd* owner = AfxGetMainWnd();
#ifdef _WIN32
  return framework::ShowMessageBox(owner != nullptr ? owner->m_hWnd : nullptr, text,
                                   AfxGetAppName(), type);
#else
  return ::MessageBoxA(owner != nullptr ? owner->m_hWnd : nullptr, text, AfxGetAppName(), type);
#endif
}

int AfxRun(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) {
    std::fputs("No application object.\n", stderr);
    return 1;
  }
  // The name is empty when the constructor got "" or the executable's name could not be found.
  if (app->m_appName.empty() && argc > 0 && argv[0] != nullptr) {
    app->m_appName = framework::BaseNameWithoutExtension(argv[0]);
    app->m_pszAppName = app->m_appName.c_str();
  }
  // A failed InitInstance still runs ExitInstance; the default Run calls it too, so either path
  // runs it once and returns its code.
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}
