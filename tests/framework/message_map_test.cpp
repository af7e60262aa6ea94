// Message maps: entries kept in order, first match wins, handlers reach the default handling
// where they ask for it, and the base dialog's IDOK/IDCANCEL routes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/test_template.h"
#include "platform/framework/framework.h"
#include "platform/framework/headless_host.h"

namespace {

using framework::HeadlessHost;
using framework_test::kRead;
using framework_test::kTestDialogId;

// Own message whose handler returns wParam + lParam, so the result of SendMessage shows that the
// handler's return value got back to the caller.
constexpr UINT WM_PROGRESS = WM_APP + 1;
constexpr UINT_PTR kTransferTimer = 5095;
// Stands for any notification other than BN_CLICKED, which the click entries must not match.
constexpr WORD kEditChange = 0x0300;

class RecordingDialog : public CDialog {
 public:
  RecordingDialog() : CDialog(kTestDialogId) {}
  std::vector<std::string> log;

  // Logs every message that falls through to the default handling, with its number in decimal,
  // e.g. WM_COMMAND as 273 and WM_TIMER as 275.
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    log.push_back("default " + std::to_string(message));
    return CDialog::DefWindowProc(message, wParam, lParam);
  }

 protected:
  void OnRead() { log.push_back("read"); }
  void OnReadAgain() { log.push_back("read again"); }
  void OnExit() { log.push_back("exit"); }
  void OnTimer(UINT_PTR id) {
    log.push_back("timer " + std::to_string(id));
    // The base handler reaches DefWindowProc, so one timer message logs "timer 5095" and then
    // "default 275".
    CDialog::OnTimer(id);
  }
  LRESULT OnProgress(WPARAM wParam, LPARAM lParam) {
    log.push_back("progress " + std::to_string(wParam) + " " + std::to_string(lParam));
    return static_cast<LRESULT>(wParam) + lParam;
  }

  DECLARE_MESSAGE_MAP()
};

// kRead is mapped twice; dispatch takes the first match, so OnReadAgain never runs.
BEGIN_MESSAGE_MAP(RecordingDialog, CDialog)
  ON_BN_CLICKED(kRead, &RecordingDialog::OnRead)
  ON_WM_TIMER()
  ON_BN_CLICKED(IDOK, &RecordingDialog::OnExit)
  ON_MESSAGE(WM_PROGRESS, &RecordingDialog::OnProgress)
  ON_BN_CLICKED(kRead, &RecordingDialog::OnReadAgain)
END_MESSAGE_MAP()

class PlainDialog : public CDialog {
 public:
  PlainDialog() : CDialog(kTestDialogId) {}
};

// Overrides OnCancel without calling the base, so Escape never ends this dialog.
class KeepOpenOnCancelDialog : public CDialog {
 public:
  KeepOpenOnCancelDialog() : CDialog(kTestDialogId) {}
  void OnCancel() override { cancelled = true; }
  bool cancelled = false;
};

class MessageMapTest : public testing::Test {
 protected:
  void SetUp() override { framework_test::RegisterTestTemplate(); }
};

TEST_F(MessageMapTest, EntriesKeepDeclarationOrderAndChainToTheBaseMap) {
  const AFX_MSGMAP* map = RecordingDialog::GetThisMessageMap();
  std::vector<std::pair<UINT, UINT>> entries;
  // The entry array ends at a sentinel whose pfn is null.
  for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn != nullptr; ++entry) {
    entries.emplace_back(entry->nMessage, entry->nID);
  }
  const std::vector<std::pair<UINT, UINT>> expected = {{WM_COMMAND, kRead},
                                                       {WM_TIMER, 0},
                                                       {WM_COMMAND, IDOK},
                                                       {WM_PROGRESS, 0},
                                                       {WM_COMMAND, kRead}};
  EXPECT_EQ(entries, expected);
  // The map chains to CDialog's, so messages this map does not match still reach the base dialog's
  // entries.
  EXPECT_EQ(map->pfnGetBaseMap(), CDialog::GetThisMessageMap());
  RecordingDialog dialog;
  EXPECT_EQ(dialog.GetMessageMap(), map);
}

TEST_F(MessageMapTest, DispatchRunsTheFirstMatchingHandler) {
  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::vector<std::string> log;
    LRESULT result;
  };
  // WM_APP + 2 is 32770 in decimal, the number the default log shows for the unmapped message; the
  // own message returns 7 + 9 = 16.
  const Case cases[] = {
      {"click", WM_COMMAND, MAKEWPARAM(kRead, BN_CLICKED), 0, {"read"}, 0},
      {"other notification", WM_COMMAND, MAKEWPARAM(kRead, kEditChange), 0, {"default 273"}, 0},
      {"unmapped id", WM_COMMAND, MAKEWPARAM(4242, BN_CLICKED), 0, {"default 273"}, 0},
      {"timer, then default", WM_TIMER, kTransferTimer, 0, {"timer 5095", "default 275"}, 0},
      {"own message", WM_PROGRESS, 7, 9, {"progress 7 9"}, 16},
      {"unmapped message", WM_APP + 2, 0, 0, {"default 32770"}, 0},
      {"exit handled here", WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0, {"exit"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDialog dialog;
    HeadlessHost host(dialog);
    ASSERT_TRUE(host.Created());
    EXPECT_EQ(::SendMessageA(dialog.m_hWnd, c.message, c.wParam, c.lParam), c.result);
    EXPECT_EQ(dialog.log, c.log);
    // None of these ends the dialog, not even IDOK, because the derived map's OnExit takes IDOK
    // before the base dialog's route can.
    EXPECT_FALSE(host.Ended());
  }
}

TEST_F(MessageMapTest, BaseDialogEndsOnOkAndCancelUnlessTheDerivedClassSaysOtherwise) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CDialog>()> make;
    std::function<void(HeadlessHost&)> act;
    bool ended;
    INT_PTR result;
  };
  const auto plain = [] { return std::make_unique<PlainDialog>(); };
  const auto recording = [] { return std::make_unique<RecordingDialog>(); };
  const auto keepOpen = [] { return std::make_unique<KeepOpenOnCancelDialog>(); };
  // Escape goes to the virtual OnCancel rather than through the map, so RecordingDialog still
  // cancels, while KeepOpenOnCancelDialog stays open with result 0.
  const Case cases[] = {
      {"OK button", plain, [](HeadlessHost& h) { h.Click(IDOK); }, true, IDOK},
      {"Enter presses the default button", plain, [](HeadlessHost& h) { h.PressEnter(); }, true,
       IDOK},
      {"Escape", plain, [](HeadlessHost& h) { h.PressEscape(); }, true, IDCANCEL},
      {"derived map takes IDOK", recording, [](HeadlessHost& h) { h.Click(IDOK); }, false, 0},
      {"Escape still cancels", recording, [](HeadlessHost& h) { h.PressEscape(); }, true,
       IDCANCEL},
      {"OnCancel overridden", keepOpen, [](HeadlessHost& h) { h.PressEscape(); }, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CDialog> dialog = c.make();
    HeadlessHost host(*dialog);
    c.act(host);
    EXPECT_EQ(host.Ended(), c.ended);
    EXPECT_EQ(host.Result(), c.result);
  }
  // Checked apart from the table, to show that the override itself ran when Escape was pressed.
  KeepOpenOnCancelDialog dialog;
  HeadlessHost host(dialog);
  host.PressEscape();
  EXPECT_TRUE(dialog.cancelled);
}

}  // namespace
