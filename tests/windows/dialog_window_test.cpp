// The main dialog on the Win32 backend: the real dialog manager builds it from the resource
// script, its messages reach the message map, and its settings live in WIN.INI.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dialog/dialog_template.h"
#include "dialog/dorvane_dlg.h"
#include "windows/profile_section.h"

namespace {

constexpr UINT WM_NEXT_STEP = WM_APP + 100;
constexpr INT_PTR kLeftOpen = -2;

// The main dialog with a script: each step runs from a posted message inside the modal loop,
// after whatever the previous step posted. A dialog the script leaves open ends with kLeftOpen.
class ScriptedDialog : public CDorvaneDlg {
 public:
  using Step = std::function<void(ScriptedDialog&)>;
  explicit ScriptedDialog(std::vector<Step> steps) : steps_(std::move(steps)) {}

  BOOL OnInitDialog() override {
    const BOOL result = CDorvaneDlg::OnInitDialog();
    ::PostMessageA(m_hWnd, WM_NEXT_STEP, 0, 0);
    return result;
  }

  std::string Text(int id) const {
    char text[1024] = {};
    ::GetDlgItemTextA(m_hWnd, id, text, sizeof text);
    return text;
  }
  void SetText(int id, const char* text) { ::SetDlgItemTextA(m_hWnd, id, text); }
  // Keys as the operator presses them, to the control that has the focus.
  void PostKey(WPARAM key) { ::PostMessageA(::GetFocus(), WM_KEYDOWN, key, 0); }
  void Click(int id) { ::SendMessageA(::GetDlgItem(m_hWnd, id), BM_CLICK, 0, 0); }
  // No programmer answers under wine, so a running pass is stood in for by its thread handle:
  // a signalled event, so that ending the pass does not wait.
  void StandInForARunningPass() {
    StandInForRunningPass(::CreateEventA(nullptr, TRUE, TRUE, nullptr));
  }

 private:
  LRESULT OnNextStep(WPARAM, LPARAM) {
    if (next_ == steps_.size()) {
      EndDialog(static_cast<int>(kLeftOpen));
      return 0;
    }
    steps_[next_++](*this);
    ::PostMessageA(m_hWnd, WM_NEXT_STEP, 0, 0);
    return 0;
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ScriptedDialog, CDorvaneDlg)
  ON_MESSAGE(WM_NEXT_STEP, &ScriptedDialog::OnNextStep)
END_MESSAGE_MAP()

INT_PTR RunDialog(std::vector<ScriptedDialog::Step> steps) {
  ScriptedDialog dialog(std::move(steps));
  return dialog.DoModal();
}

class DialogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Under wine a window needs a display; without one no dialog can be shown.
    HWND probe = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                   nullptr, nullptr);
    ASSERT_NE(probe, nullptr) << "no windows can be created here (under wine: no display; "
                                 "run the tests under xvfb-run)";
    ::DestroyWindow(probe);
  }

  SavedProfileSection profile;
};

TEST_F(DialogWindowTest, ShowsTheTemplateWithItsIconAndTheFocusOnExit) {
  const INT_PTR result = RunDialog({[](ScriptedDialog& dlg) {
    char caption[128] = {};
    ::GetWindowTextA(dlg.m_hWnd, caption, sizeof caption);
    EXPECT_STREQ(caption, DorvaneDialogTemplate().caption.c_str());
    EXPECT_EQ(::GetWindowLongA(dlg.m_hWnd, GWL_STYLE) & WS_SYSMENU, 0);

    for (const framework::DialogControl& control : DorvaneDialogTemplate().controls) {
      if (control.id == -1) continue;
      SCOPED_TRACE(control.id);
      HWND window = ::GetDlgItem(dlg.m_hWnd, control.id);
      ASSERT_NE(window, nullptr);
      char className[32] = {};
      ::GetClassNameA(window, className, sizeof className);
      EXPECT_STREQ(className,
                   control.kind == framework::ControlKind::Edit ? "Edit" : "Button");
      if (control.kind != framework::ControlKind::Edit) {
        EXPECT_EQ(dlg.Text(control.id), control.text);
      }
    }

    const HICON icon = static_cast<HICON>(dlg.OnQueryDragIcon());
    ASSERT_NE(icon, nullptr);
    for (WPARAM size : {ICON_BIG, ICON_SMALL}) {
      EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageA(dlg.m_hWnd, WM_GETICON, size, 0)), icon);
    }
    // A result the dialog procedure returns itself rather than through DWLP_MSGRESULT.
    EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageA(dlg.m_hWnd, WM_QUERYDRAGICON, 0, 0)),
              icon);
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(dlg.m_hWnd, IDOK));
    dlg.PostKey(VK_ESCAPE);
  }});
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(DialogWindowTest, ExitSavesEscapeDoesNotAndAnEmptiedBoxStaysEmpty) {
  // First start: the defaults; Escape keeps the change out of WIN.INI.
  const INT_PTR escaped = RunDialog({[](ScriptedDialog& dlg) {
    EXPECT_EQ(dlg.Text(IDC_VENDOR_ID), "1209");
    EXPECT_EQ(dlg.Text(IDC_PRODUCT_ID), "0001");
    EXPECT_EQ(dlg.Text(IDC_FILE_NAME), "C:\\Eeprom_read.txt");
    dlg.SetText(IDC_VENDOR_ID, "ABCD");
    dlg.PostKey(VK_ESCAPE);
  }});
  EXPECT_EQ(escaped, IDCANCEL);
  EXPECT_EQ(SavedProfileSection::Value("VendorID"), std::nullopt);

  const INT_PTR exited = RunDialog({[](ScriptedDialog& dlg) {
    EXPECT_EQ(dlg.Text(IDC_VENDOR_ID), "1209");
    dlg.SetText(IDC_VENDOR_ID, "");
    dlg.SetText(IDC_PRODUCT_ID, "0x4321");
    dlg.SetText(IDC_FILE_NAME, "D:\\images\\board.txt");
    dlg.Click(IDOK);
  }});
  EXPECT_EQ(exited, IDOK);
  EXPECT_EQ(SavedProfileSection::Value("VendorID"), "");
  EXPECT_EQ(SavedProfileSection::Value("ProductID"), "0x4321");
  EXPECT_EQ(SavedProfileSection::Value("FileName"), "D:\\images\\board.txt");

  // The default stands in for a missing key only, not for an empty one.
  const INT_PTR reopened = RunDialog({[](ScriptedDialog& dlg) {
    EXPECT_EQ(dlg.Text(IDC_VENDOR_ID), "");
    EXPECT_EQ(dlg.Text(IDC_PRODUCT_ID), "0x4321");
    EXPECT_EQ(dlg.Text(IDC_FILE_NAME), "D:\\images\\board.txt");
    dlg.PostKey(VK_ESCAPE);
  }});
  EXPECT_EQ(reopened, IDCANCEL);
}

TEST_F(DialogWindowTest, EnterInABoxEndsTheProgramThroughExit) {
  const INT_PTR result = RunDialog({[](ScriptedDialog& dlg) {
    ::SetFocus(::GetDlgItem(dlg.m_hWnd, IDC_VENDOR_ID));
    dlg.SetText(IDC_VENDOR_ID, "BEEF");
    dlg.PostKey(VK_RETURN);
  }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(SavedProfileSection::Value("VendorID"), "BEEF");
}

// Messages the map leaves alone go to the dialog manager, which turns a close request into
// IDCANCEL: the dialog's own Escape handling.
TEST_F(DialogWindowTest, UnhandledMessagesReachTheDialogManager) {
  const INT_PTR result = RunDialog({[](ScriptedDialog& dlg) {
    ::SendMessageA(dlg.m_hWnd, WM_CLOSE, 0, 0);
  }});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(SavedProfileSection::Value("VendorID"), std::nullopt);
}

TEST_F(DialogWindowTest, ProgressOfTheRunningPassReachesItsButtonAndLateProgressIsDropped) {
  const INT_PTR result = RunDialog({
      [](ScriptedDialog& dlg) {
        dlg.StandInForARunningPass();
        ::PostMessageA(dlg.m_hWnd, WM_TRANSFER_PROGRESS, dlg.State().pass,
                       MAKELPARAM(IDC_READ_EEPROM, 42));
        ::PostMessageA(dlg.m_hWnd, WM_TRANSFER_PROGRESS, dlg.State().pass + 1,
                       MAKELPARAM(IDC_WRITE_EEPROM, 77));
      },
      [](ScriptedDialog& dlg) {
        EXPECT_EQ(dlg.Text(IDC_READ_EEPROM), "42%");
        EXPECT_EQ(dlg.Text(IDC_WRITE_EEPROM), "Write EEPROM");
        dlg.Click(IDC_STOP);
        ::PostMessageA(dlg.m_hWnd, WM_TRANSFER_PROGRESS, dlg.State().pass - 1,
                       MAKELPARAM(IDC_READ_EEPROM, 50));
      },
      [](ScriptedDialog& dlg) {
        EXPECT_FALSE(dlg.IsPassRunning());
        EXPECT_EQ(dlg.Text(IDC_READ_EEPROM), "Read EEPROM");
        dlg.PostKey(VK_ESCAPE);
      },
  });
  EXPECT_EQ(result, IDCANCEL);
}

TEST(DialogWindow, ADialogWithoutATemplateIsNotShown) {
  CDialog dialog(4321);
  EXPECT_EQ(dialog.DoModal(), -1);
  EXPECT_EQ(dialog.m_hWnd, nullptr);
}

}  // namespace
