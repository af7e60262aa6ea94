// The headless backend and the window calls routed to it: controls, timers, posted messages
// from other threads, message boxes, the file chooser and the modal loop.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/test_template.h"
#include "platform/framework/framework.h"
#include "platform/framework/headless_host.h"

namespace {

using namespace std::chrono_literals;
using framework::HeadlessHost;
using framework_test::kName;
using framework_test::kRead;
using framework_test::kTestDialogId;

// Private message number used to tag posts, so the handler can record each wParam/lParam pair and
// the thread that handled it.
constexpr UINT WM_NUMBERED = WM_APP + 1;
// Only a bound for a broken build; the conditions below come true within milliseconds.
constexpr std::chrono::milliseconds kLimit = 10s;

// Each handler only records what arrived, so tests can check delivery, order and thread without a
// real window system.
class CountingDialog : public CDialog {
 public:
  explicit CountingDialog(UINT templateId = kTestDialogId) : CDialog(templateId) {}
  int reads = 0;
  // Keyed by timer id so ticks of different timers never mix; reading an id that never ticked with
  // operator[] inserts and yields zero.
  std::map<UINT_PTR, int> ticks;
  std::vector<std::pair<WPARAM, LPARAM>> numbered;
  std::vector<std::thread::id> numberedThreads;

 protected:
  void OnRead() { ++reads; }
  // Counts, then passes on to the base so the default timer handling still runs.
  void OnTimer(UINT_PTR id) {
    ++ticks[id];
    CDialog::OnTimer(id);
  }
  LRESULT OnNumbered(WPARAM wParam, LPARAM lParam) {
    numbered.emplace_back(wParam, lParam);
    numberedThreads.push_back(std::this_thread::get_id());
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CountingDialog, CDialog)
  ON_BN_CLICKED(kRead, &CountingDialog::OnRead)
  ON_WM_TIMER()
  ON_MESSAGE(WM_NUMBERED, &CountingDialog::OnNumbered)
END_MESSAGE_MAP()

class HeadlessHostTest : public testing::Test {
 protected:
  // Registers the template before each test so every HeadlessHost can build its controls from it.
  void SetUp() override { framework_test::RegisterTestTemplate(); }
};

TEST_F(HeadlessHostTest, ControlsStartFromTheTemplateAndFollowTheWindowCalls) {
  CountingDialog dialog;
  HeadlessHost host(dialog);
  ASSERT_TRUE(host.Created());
  const HWND window = dialog.m_hWnd;
  EXPECT_EQ(host.Text(IDOK), "Exit");
  EXPECT_EQ(host.Caption(), "Test Dialog");
  EXPECT_EQ(host.FocusedControl(), IDOK);  // the first tab stop

  char buffer[8];
  EXPECT_TRUE(::SetDlgItemTextA(window, kName, "C:\\Eeprom_read.txt"));
  // The buffer holds 8 bytes, so 7 characters plus the terminator are copied, "C:\Eepr", and the
  // call returns 7, the count without the terminator.
  EXPECT_EQ(::GetDlgItemTextA(window, kName, buffer, sizeof buffer), 7u);
  EXPECT_STREQ(buffer, "C:\\Eepr");
  // 4242 is not in the template, so setting fails and getting returns 0 and leaves an empty string
  // in the buffer.
  EXPECT_FALSE(::SetDlgItemTextA(window, 4242, "x"));
  EXPECT_EQ(::GetDlgItemTextA(window, 4242, buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "");

  const HWND read = ::GetDlgItem(window, kRead);
  ASSERT_NE(read, nullptr);
  // EnableWindow returns the previous disabled state: FALSE here means the button was enabled, and
  // TRUE on the next call means it already was disabled.
  EXPECT_FALSE(::EnableWindow(read, FALSE));  // it was enabled
  EXPECT_TRUE(::EnableWindow(read, FALSE));   // it was disabled
  EXPECT_FALSE(host.Enabled(kRead));
  // A disabled button takes no click, so OnRead does not run and reads stays 0 until the button is
  // enabled again below.
  EXPECT_FALSE(host.Click(kRead));
  ::EnableWindow(read, TRUE);
  EXPECT_TRUE(host.Click(kRead));
  EXPECT_EQ(dialog.reads, 1);

  ::SetDlgItemTextA(window, kRead, "1%");
  ::SetDlgItemTextA(window, kRead, "2%");
  dialog.GetDlgItem(kRead)->SetWindowText("Read");
  ::RedrawWindow(read, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  // The history keeps every text in order, whether it came from the Win32 call or from
  // CWnd::SetWindowText, and the one RedrawWindow counts as one redraw.
  EXPECT_EQ(host.CaptionHistory(kRead), (std::vector<std::string>{"1%", "2%", "Read"}));
  EXPECT_EQ(host.RedrawCount(kRead), 1);
}

TEST_F(HeadlessHostTest, CallsOnAWindowThatIsGoneFail) {
  CountingDialog dialog;
  HWND window = nullptr;
  HWND control = nullptr;
  {
    // The host lives only in this block, and destroying it ends the window, so the handles kept
    // here are stale below.
    HeadlessHost host(dialog);
    window = dialog.m_hWnd;
    control = ::GetDlgItem(window, kRead);
    EXPECT_TRUE(::IsWindow(window));
  }
  // Once the host is gone, m_hWnd is cleared, and every call on the stale window or its control
  // handle fails instead of reaching the dialog.
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_FALSE(::IsWindow(control));
  EXPECT_FALSE(::PostMessageA(window, WM_NUMBERED, 0, 0));
  EXPECT_FALSE(::SetDlgItemTextA(window, kRead, "x"));
  EXPECT_EQ(::SetTimer(window, 1, 10, nullptr), 0u);
  EXPECT_EQ(::GetDlgItem(window, kRead), nullptr);
}

TEST_F(HeadlessHostTest, TimerFiresUntilKilled) {
  CountingDialog dialog;
  HeadlessHost host(dialog);
  // With a window given, SetTimer returns the id as passed.
  EXPECT_EQ(::SetTimer(dialog.m_hWnd, 5095, 10, nullptr), 5095u);
  EXPECT_TRUE(host.RunUntil([&] { return dialog.ticks[5095] >= 3; }, kLimit));
  EXPECT_TRUE(::KillTimer(dialog.m_hWnd, 5095));
  // A second kill finds no timer and fails.
  EXPECT_FALSE(::KillTimer(dialog.m_hWnd, 5095));
  EXPECT_FALSE(host.TimerRunning(5095));
  const int ticks = dialog.ticks[5095];
  // Three 10 ms periods pass with no new tick, which shows the killed timer is stopped and not
  // just slow.
  host.RunFor(30ms);
  EXPECT_EQ(dialog.ticks[5095], ticks);
}

TEST_F(HeadlessHostTest, MessagesPostedFromOtherThreadsArriveInOrderOnTheDialogThread) {
  CountingDialog dialog;
  HeadlessHost host(dialog);
  // 4 threads × 200 posts = 800 messages in all.
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  // Every post completes while the dialog thread is not pumping: posting never waits for it.
  std::vector<std::thread> posters;
  for (int thread = 0; thread < kThreads; ++thread) {
    posters.emplace_back([&dialog, thread] {
      for (int sequence = 0; sequence < kEach; ++sequence) {
        ::PostMessageA(dialog.m_hWnd, WM_NUMBERED, static_cast<WPARAM>(thread), sequence);
      }
    });
  }
  for (std::thread& poster : posters) poster.join();
  ASSERT_TRUE(host.RunUntil([&] { return dialog.numbered.size() == kThreads * kEach; }, kLimit));

  // Posts from different threads may interleave freely, but each thread's own posts must arrive in
  // its order, so next[thread] tracks the sequence expected from that thread, starting at 0.
  std::vector<LPARAM> next(kThreads, 0);
  for (const auto& [thread, sequence] : dialog.numbered) {
    EXPECT_EQ(sequence, next[thread]++);
  }
  // Every handler ran on the test thread, the one pumping in RunUntil, and none on a poster's
  // thread.
  for (std::thread::id id : dialog.numberedThreads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(HeadlessHostTest, NothingIsDeliveredAfterTheDialogEnded) {
  CountingDialog dialog;
  HeadlessHost host(dialog);
  ::SetTimer(dialog.m_hWnd, 1, 10, nullptr);
  ::PostMessageA(dialog.m_hWnd, WM_NUMBERED, 1, 1);
  // Ended before any pumping, so the pending tick and the posted message are dropped, and a click
  // on the ended dialog fails.
  dialog.EndDialog(IDOK);
  host.RunFor(30ms);
  EXPECT_TRUE(dialog.numbered.empty());
  EXPECT_TRUE(dialog.ticks.empty());
  EXPECT_FALSE(host.Click(kRead));
}

TEST_F(HeadlessHostTest, MessageBoxIsRecordedWithTheApplicationNameAndAnsweredOk) {
  CountingDialog dialog;
  HeadlessHost host(dialog);
  std::vector<std::string> observed;
  // Only the first observer callback is set, so each message box text is pushed here as it is
  // shown; the second member stays empty.
  host.SetObserver({[&](const framework::MessageBoxRecord& box) { observed.push_back(box.text); },
                    {}});
  EXPECT_EQ(dialog.MessageBox("Fail to open log file!"), IDOK);
  ASSERT_EQ(host.MessageBoxRecords().size(), 1u);
  const framework::MessageBoxRecord box = host.MessageBoxRecords()[0];
  EXPECT_EQ(box.text, "Fail to open log file!");
  // The expected caption is the application name, not the dialog's caption "Test Dialog".
  EXPECT_EQ(box.caption, "framework_tests");
  EXPECT_EQ(box.type, MB_OK);
  EXPECT_EQ(observed, host.MessageBoxes());
}

TEST_F(HeadlessHostTest, FileChooserAnswersFromTheScript) {
  // script lists the chooser's answers in order; std::nullopt stands for cancel, and an empty
  // script also ends in IDCANCEL with no path.
  struct Case {
    const char* name;
    std::vector<std::optional<std::string>> script;
    const char* defaultExtension;
    INT_PTR result;
    std::string path;
  };
  // The default extension is added only when the chosen path has none: "/data/image" becomes
  // "/data/image.txt", while "/data/image.hex" keeps its own.
  const Case cases[] = {
      {"chosen", {"/data/image.txt"}, nullptr, IDOK, "/data/image.txt"},
      {"cancelled", {std::nullopt}, nullptr, IDCANCEL, ""},
      {"nothing scripted", {}, nullptr, IDCANCEL, ""},
      {"default extension added", {"/data/image"}, "txt", IDOK, "/data/image.txt"},
      {"own extension kept", {"/data/image.hex"}, "txt", IDOK, "/data/image.hex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingDialog dialog;
    HeadlessHost host(dialog);
    for (const auto& choice : c.script) host.ScriptFileDialog(choice);
    CFileDialog chooser(TRUE, c.defaultExtension, nullptr, OFN_EXPLORER | OFN_NONETWORKBUTTON,
                        "All Files (*.*) | *.*||", &dialog);
    EXPECT_EQ(chooser.DoModal(), c.result);
    EXPECT_EQ(chooser.GetPathName(), c.path);
    ASSERT_EQ(host.FileDialogRequests().size(), 1u);
    const framework::FileChoiceRequest request = host.FileDialogRequests()[0];
    EXPECT_FALSE(request.save);
    // The request keeps the flags as passed, OFN_EXPLORER | OFN_NONETWORKBUTTON.
    EXPECT_EQ(request.flags, 0xA0000u);
    ASSERT_EQ(request.filters.size(), 1u);
    // "All Files (*.*) | *.*||" is split at the bars with the spaces around them dropped, which
    // leaves one description/pattern pair.
    EXPECT_EQ(request.filters[0].description, "All Files (*.*)");
    EXPECT_EQ(request.filters[0].pattern, "*.*");
  }
}

// Ends itself: during initialisation it posts an IDCANCEL click, which DoModal's loop then
// dispatches to the base cancel handling.
class SelfEndingDialog : public CDialog {
 public:
  explicit SelfEndingDialog(UINT templateId) : CDialog(templateId) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    initialised = true;
    // Posted rather than sent, so it is handled only after OnInitDialog returns and the modal loop
    // starts pumping.
    PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return TRUE;
  }
  bool initialised = false;
};

TEST_F(HeadlessHostTest, DoModalRunsTheLoopUntilTheDialogEnds) {
  SelfEndingDialog dialog(kTestDialogId);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(dialog.initialised);
  EXPECT_EQ(dialog.m_hWnd, nullptr);

  SelfEndingDialog missing(4242);
  // No template has id 4242, so DoModal returns -1 without creating a window, and OnInitDialog
  // never runs.
  EXPECT_EQ(missing.DoModal(), -1);
  EXPECT_FALSE(missing.initialised);
}

TEST_F(HeadlessHostTest, IconsAndPaintingOfAMinimisedWindow) {
  CountingDialog dialog;
  HeadlessHost host(dialog);
  const HICON icon = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(128));
  ASSERT_NE(icon, nullptr);
  // Both a null instance and the resource handle resolve resource 128 to the same icon, and 129
  // resolves to a different one.
  EXPECT_EQ(::LoadIconA(nullptr, MAKEINTRESOURCEA(128)), icon);
  EXPECT_NE(::LoadIconA(nullptr, MAKEINTRESOURCEA(129)), icon);

  ::SendMessageA(dialog.m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  EXPECT_EQ(host.Icon(true), icon);
  // Only the big icon was set through WM_SETICON; the small one stays null.
  EXPECT_EQ(host.Icon(false), nullptr);
  EXPECT_EQ(dialog.SetIcon(nullptr, TRUE), icon);  // hands back the icon it replaces

  EXPECT_FALSE(dialog.IsIconic());
  host.SetMinimized(true);
  EXPECT_TRUE(dialog.IsIconic());
  CPaintDC dc(&dialog);
  EXPECT_NE(dc.GetSafeHdc(), nullptr);
  CRect client;
  dialog.GetClientRect(&client);
  EXPECT_GT(client.Width(), ::GetSystemMetrics(SM_CXICON));
  // The icon is centred across the client width, with the +1 rounding the half up; this needs the
  // minimised window to still give a paint DC and a client area wider than an icon.
  EXPECT_TRUE(dc.DrawIcon((client.Width() - ::GetSystemMetrics(SM_CXICON) + 1) / 2, 0, icon));
}

}  // namespace
