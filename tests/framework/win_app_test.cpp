// The application object: its name, the start-up sequence through AfxRun, its command map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/test_template.h"
#include "platform/framework/app_name.h"
#include "platform/framework/framework.h"
#include "platform/framework/linux/dialog_backend.h"

namespace {

using framework_test::kTestDialogId;

// Worked cases: both slash kinds end the folder part, only the last dot's suffix goes
// ("dorvane.v2.bin" gives "dorvane.v2"), and a name whose only dot leads it keeps that dot.
TEST(AppNameTest, ExecutableFileNameWithoutFolderAndExtension) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/usr/bin/dorvane", "dorvane"},
      {"C:\\Tools\\Dorvane.exe", "Dorvane"},
      {"./build/dorvane.v2.bin", "dorvane.v2"},
      {"dorvane", "dorvane"},
      {"/home/me/.hidden", ".hidden"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(framework::BaseNameWithoutExtension(c.path), c.name) << c.path;
  }
  EXPECT_STREQ(AfxGetAppName(), "framework_tests");
}

// Posts an IDOK click while initialising, so DoModal ends by itself once its loop runs and returns
// IDOK (1), which the run test's log expects as "dialog 1"; without the post, InitInstance would
// block.
class EndingDialog : public CDialog {
 public:
  EndingDialog() : CDialog(kTestDialogId) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return TRUE;
  }
};

// Logs each start-up step, so a test can compare their order; InitInstance returns the value given
// to the constructor, so both outcomes can be run.
class TestApp : public CWinApp {
 public:
  explicit TestApp(BOOL initResult, LPCSTR name = nullptr)
      : CWinApp(name), m_initResult(initResult) {}
  std::vector<std::string> log;

  BOOL InitInstance() override {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
    log.push_back(InitCommonControlsEx(&controls) ? "controls" : "no controls");
    CWinApp::InitInstance();
    AfxEnableControlContainer();
    SetRegistryKey("Local AppWizard-Generated Applications");
    EndingDialog dialog;
    m_pMainWnd = &dialog;
    log.push_back("dialog " + std::to_string(dialog.DoModal()));
    log.push_back(std::string("box caption ") + AfxGetAppName());
    // Cleared before the stack dialog goes out of scope, so the application never points at a
    // destroyed window.
    m_pMainWnd = nullptr;
    return m_initResult;
  }
  // The 3 returned here is what AfxRun is expected to return for both InitInstance results, so the
  // exit code comes from ExitInstance either way.
  int ExitInstance() override {
    log.push_back("exit");
    return 3;
  }

 protected:
  void OnHelpAsked() { log.push_back("help"); }
  DECLARE_MESSAGE_MAP()

 private:
  BOOL m_initResult;
};

// Only ID_HELP has an entry, so CommandMapRoutesHelp expects IDOK to find nothing.
BEGIN_MESSAGE_MAP(TestApp, CWinApp)
  ON_COMMAND(ID_HELP, &TestApp::OnHelpAsked)
END_MESSAGE_MAP()

class WinAppTest : public testing::Test {
 protected:
  void SetUp() override { framework_test::RegisterTestTemplate(); }
};

TEST_F(WinAppTest, RunStartsTheInstanceAndEndsThroughExitInstance) {
  char program[] = "/opt/dorvane/bin/dorvane";
  char* argv[] = {program, nullptr};
  // FALSE and TRUE give the same log and code 3; each app is destroyed at the end of its pass,
  // after which AfxGetApp is null again.
  for (BOOL initResult : {FALSE, TRUE}) {
    TestApp app(initResult);
    ASSERT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(AfxRun(1, argv), 3);
    EXPECT_EQ(app.log, (std::vector<std::string>{"controls", "dialog 1",
                                                 "box caption framework_tests", "exit"}));
    EXPECT_STREQ(app.m_pszRegistryKey, "Local AppWizard-Generated Applications");
  }
  EXPECT_EQ(AfxGetApp(), nullptr);
  EXPECT_EQ(AfxRun(1, argv), 1);  // no application object
}

TEST_F(WinAppTest, TheFirstApplicationObjectIsTheApplication) {
  // The second application object does not replace the first: AfxGetApp stays on the first, whose
  // name becomes an ownerless message box's caption.
  TestApp first(TRUE, "First");
  TestApp second(TRUE);
  EXPECT_EQ(AfxGetApp(), &first);
  EXPECT_STREQ(AfxGetAppName(), "First");
  std::string caption;
  framework::SetOwnerlessMessageBox([&](const std::string&, const std::string& boxCaption, UINT) {
    caption = boxCaption;
    return IDOK;
  });
  EXPECT_EQ(AfxMessageBox("no window"), IDOK);
  // Cleared before the check, since the hook's lambda holds a reference to the local caption.
  framework::SetOwnerlessMessageBox({});
  EXPECT_EQ(caption, "First");
}

TEST_F(WinAppTest, CommandMapRoutesHelp) {
  TestApp app(TRUE);
  LRESULT result = 0;
  // DispatchToMessageMap returns TRUE only for a command that has a map entry, and only that
  // entry's handler writes to the log.
  EXPECT_TRUE(app.DispatchToMessageMap(WM_COMMAND, ID_HELP, 0, &result));
  EXPECT_FALSE(app.DispatchToMessageMap(WM_COMMAND, IDOK, 0, &result));
  EXPECT_EQ(app.log, std::vector<std::string>{"help"});
}

}  // namespace
