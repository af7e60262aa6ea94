// The Qt backend: the window built from a template (order, texts, geometry, default button,
// tab order), clicks and keys through the message map, timers and posted messages on the Qt
// thread, the message box and the file chooser. Also leaves a screenshot, qt_dialog.png, in
// the test's build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/framework/framework.h"
#include "platform/framework/qt/qt_dialog_backend.h"

// The font library keeps a cache for the life of the process; that is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using framework::ControlKind;
using framework::DialogTemplate;
using framework::QtDialogBackend;

// These ids must match the ones in MainLayout; kRead is the only control with a handler in the
// map.
constexpr int kRead = 1000;
constexpr int kFileName = 1002;
constexpr UINT WM_NUMBERED = WM_APP + 1;
// Id that RecordingDialog passes to CDialog; the backend gets the template itself alongside the
// dialog.
constexpr UINT kDialogId = 9101;

// Built once and shared by every test. Controls are listed in template order, not id order, and
// that order sets both the backend's widget list and the tab chain; labels use id -1 and carry no
// tab stop.
const DialogTemplate& MainLayout() {
  using framework::kAutoHScroll;
  using framework::kBorder;
  using framework::kGroup;
  using framework::kTabStop;
  // Every edit gets a border, a tab stop and horizontal scrolling; the build test checks the
  // border as a frame.
  constexpr unsigned kEditStyles = kBorder | kTabStop | kAutoHScroll;
  static const DialogTemplate tmpl{
      "Layout Test Dialog",
      "MS Shell Dlg",
      8,
      319,
      73,
      {
          {IDOK, ControlKind::DefPushButton, "Exit", 258, 50, 54, 16, kTabStop},
          {kRead, ControlKind::PushButton, "Read EEPROM", 7, 50, 54, 16, kTabStop},
          {1001, ControlKind::PushButton, "Write EEPROM", 65, 50, 57, 16, kTabStop},
          {-1, ControlKind::StaticRight, "File Name", 7, 27, 41, 8, kGroup},
          {kFileName, ControlKind::Edit, "", 52, 24, 245, 14, kEditStyles},
          {1003, ControlKind::PushButton, "...", 299, 24, 13, 14, kTabStop},
          {-1, ControlKind::StaticRight, "Vendor ID", 7, 9, 41, 8, kGroup},
          {-1, ControlKind::StaticRight, "Product ID", 102, 9, 41, 8, kGroup},
          {1004, ControlKind::Edit, "", 52, 7, 40, 14, kEditStyles},
          {1005, ControlKind::Edit, "", 149, 7, 40, 14, kEditStyles},
          {1006, ControlKind::PushButton, "Stop", 195, 50, 54, 16, kTabStop},
          {1007, ControlKind::PushButton, "Program EEPROM", 127, 50, 62, 16, kTabStop},
      }};
  return tmpl;
}

// One QApplication for the whole run, as a Qt program has; off screen unless told otherwise.
void EnsureApplication() {
  // Set before QApplication exists, since Qt picks the platform plugin at construction; a value
  // already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "qt_framework_tests";
  static char* argv[] = {name, nullptr};
  // A function-local static is built on the first call and never deleted, so all tests share one
  // application; argc and argv are static because QApplication keeps references to them.
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
}

// Runs the Qt loop until done() holds; the limit only stops a broken build from hanging.
bool ProcessEventsUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Each pass gives Qt at most 5 ms, so done() is checked again often.
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Logs handler calls, and through keepOpenOnCancel it can refuse a cancel, so one class covers
// both a dialog that ends and one that stays open.
class RecordingDialog : public CDialog {
 public:
  RecordingDialog() : CDialog(kDialogId) {}
  std::vector<std::string> log;
  int ticks = 0;
  std::vector<std::pair<WPARAM, std::thread::id>> numbered;
  bool keepOpenOnCancel = false;

  void OnCancel() override {
    log.push_back("cancel");
    // When kept open, "cancel" is still logged but the base, which ends the dialog, is skipped.
    if (!keepOpenOnCancel) CDialog::OnCancel();
  }

 protected:
  void OnRead() { log.push_back("read"); }
  void OnTimer(UINT_PTR id) {
    ++ticks;
    CDialog::OnTimer(id);
  }
  LRESULT OnNumbered(WPARAM wParam, LPARAM) {
    // Keeps the id of the thread that handled each message, so the test can check it was the Qt
    // thread.
    numbered.emplace_back(wParam, std::this_thread::get_id());
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RecordingDialog, CDialog)
  ON_BN_CLICKED(kRead, &RecordingDialog::OnRead)
  ON_WM_TIMER()
  ON_MESSAGE(WM_NUMBERED, &RecordingDialog::OnNumbered)
END_MESSAGE_MAP()

class QtDialogTest : public testing::Test {
 protected:
  void SetUp() override { EnsureApplication(); }
};

// Pixels are x·units.x/4 and y·units.y/8, with halves rounded away from zero: 319·6/4 = 478.5 →
// 479, 73·13/8 = 118.625 → 119, 13·6/4 = 19.5 → 20 and 14·13/8 = 22.75 → 23.
TEST(DialogUnitsTest, MapDialogRectRoundsHalvesAwayFromZero) {
  const framework::DialogBaseUnits units{6, 13};
  const struct {
    int x, y, cx, cy;
    QRect pixels;
  } cases[] = {
      {0, 0, 319, 73, QRect(0, 0, 479, 119)},
      {7, 50, 54, 16, QRect(11, 81, 81, 26)},
      {258, 50, 54, 16, QRect(387, 81, 81, 26)},
      {299, 24, 13, 14, QRect(449, 39, 20, 23)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(framework::MapDialogRect(c.x, c.y, c.cx, c.cy, units), c.pixels) << c.x << "," << c.y;
  }
}

TEST(QtFileFilterTest, WindowsPatternsBecomeQtFilters) {
  // "*.*" becomes "*", the patterns of one filter are joined with spaces, and filters are joined
  // with ";;".
  EXPECT_EQ(framework::QtFileFilter({{"All Files (*.*)", "*.*"}}), QStringLiteral("All Files (*)"));
  EXPECT_EQ(framework::QtFileFilter({{"Images", "*.txt;*.hex"}, {"All", "*.*"}}),
            QStringLiteral("Images (*.txt *.hex);;All (*)"));
}

TEST_F(QtDialogTest, BuildsTheWindowFromTheTemplate) {
  const DialogTemplate& tmpl = MainLayout();
  RecordingDialog dialog;
  QtDialogBackend backend(dialog, tmpl);
  ASSERT_TRUE(backend.Created());
  QDialog* window = backend.Window();
  // Base units as Windows defines them for a dialog font: half of (the width of the 52 letters
  // / 26, rounded up), and the font's height; the font is the desktop's sans at 8 points.
  const framework::DialogBaseUnits units = backend.BaseUnits();
  const QFontMetrics metrics(window->font());
  EXPECT_EQ(window->font().pointSize(), 8);
  EXPECT_EQ(window->font().family(),
            QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  EXPECT_EQ(units.x, (metrics.horizontalAdvance(QStringLiteral(
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2);
  EXPECT_EQ(units.y, metrics.height());

  EXPECT_EQ(window->windowTitle(), QStringLiteral("Layout Test Dialog"));
  // The window size is the template size put through the same mapping; a minimum equal to the
  // maximum makes it fixed.
  EXPECT_EQ(window->size(), framework::MapDialogRect(0, 0, tmpl.cx, tmpl.cy, units).size());
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  // No close button is shown, but the window is still built with custom flags.
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::CustomizeWindowHint));

  // Controls() runs parallel to the template, so index i pairs each widget with its template
  // entry.
  ASSERT_EQ(backend.Controls().size(), tmpl.controls.size());
  for (std::size_t i = 0; i < tmpl.controls.size(); ++i) {
    const framework::DialogControl& control = tmpl.controls[i];
    QWidget* widget = backend.Controls()[i];
    SCOPED_TRACE(control.text);
    EXPECT_EQ(widget->geometry(),
              framework::MapDialogRect(control.x, control.y, control.cx, control.cy, units));
    // The switch covers every kind MainLayout uses; a widget of the wrong class fails its cast and
    // the assert.
    switch (control.kind) {
      case ControlKind::DefPushButton:
      case ControlKind::PushButton: {
        auto* button = qobject_cast<QPushButton*>(widget);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text().toStdString(), control.text);
        EXPECT_EQ(button->isDefault(), control.kind == ControlKind::DefPushButton);
        break;
      }
      case ControlKind::StaticRight: {
        auto* label = qobject_cast<QLabel*>(widget);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), control.text);
        EXPECT_TRUE(label->alignment().testFlag(Qt::AlignRight));
        break;
      }
      case ControlKind::Edit: {
        auto* edit = qobject_cast<QLineEdit*>(widget);
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->text().isEmpty());
        EXPECT_TRUE(edit->hasFrame());
        break;
      }
    }
  }

  // Tab goes through the tab stops in template order, starting with the focused Exit.
  window->show();
  // The window must be visible before focus and the focus chain can be checked.
  ASSERT_TRUE(ProcessEventsUntil([&] { return window->isVisible(); }));
  EXPECT_EQ(window->focusWidget(), backend.Control(IDOK));
  std::vector<QWidget*> tabStops;
  for (std::size_t i = 0; i < tmpl.controls.size(); ++i) {
    if (tmpl.controls[i].TabStop()) tabStops.push_back(backend.Controls()[i]);
  }
  std::vector<QWidget*> chain;
  QWidget* next = tabStops.front();
  do {
    // Labels sit in the focus chain without tab focus, so only widgets that take Tab are
    // collected.
    if (next->focusPolicy() & Qt::TabFocus) chain.push_back(next);
    next = next->nextInFocusChain();
  } while (next != tabStops.front() && chain.size() <= tabStops.size());
  EXPECT_EQ(chain, tabStops);
}

TEST_F(QtDialogTest, ClicksAndKeysGoThroughTheMessageMap) {
  struct Case {
    const char* name;
    bool keepOpenOnCancel;
    std::function<void(QtDialogBackend&)> act;
    std::vector<std::string> log;
    bool ended;
    INT_PTR result;
  };
  // Sends the key press straight to the focused widget and synchronously, so its effect is in
  // place when act returns.
  const auto key = [](int code) {
    return [code](QtDialogBackend& backend) {
      QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
      QApplication::sendEvent(backend.Window()->focusWidget(), &press);
    };
  };
  // Closing the window is routed to OnCancel the same way as Escape, so keepOpenOnCancel refuses a
  // close too.
  const Case cases[] = {
      {"click", false,
       [](QtDialogBackend& b) { qobject_cast<QPushButton*>(b.Control(kRead))->click(); },
       {"read"}, false, 0},
      {"Escape", false, key(Qt::Key_Escape), {"cancel"}, true, IDCANCEL},
      {"Escape kept open", true, key(Qt::Key_Escape), {"cancel"}, false, 0},
      {"window closed", false, [](QtDialogBackend& b) { b.Window()->close(); }, {"cancel"}, true,
       IDCANCEL},
      {"window close refused", true, [](QtDialogBackend& b) { b.Window()->close(); }, {"cancel"},
       false, 0},
      {"Enter in a box", false,
       [&key](QtDialogBackend& b) {
         // Return in an edit still presses the default Exit button; IDOK is not in this map, so
         // nothing is logged and the base ends the dialog with IDOK.
         b.Control(kFileName)->setFocus();
         key(Qt::Key_Return)(b);
       },
       {}, true, IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDialog dialog;
    dialog.keepOpenOnCancel = c.keepOpenOnCancel;
    QtDialogBackend backend(dialog, MainLayout());
    backend.Window()->show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return backend.Window()->isVisible(); }));
    c.act(backend);
    EXPECT_EQ(dialog.log, c.log);
    EXPECT_EQ(backend.Window()->isVisible(), !c.ended);
    if (c.ended) {
      // Called only once the dialog has ended, so RunModal has nothing to wait for and is expected
      // to return the stored result.
      EXPECT_EQ(backend.RunModal(), c.result);
    }
  }
}

TEST_F(QtDialogTest, TimersAndPostedMessagesRunOnTheQtThread) {
  RecordingDialog dialog;
  QtDialogBackend backend(dialog, MainLayout());
  // Ticks need the Qt loop, which runs only inside ProcessEventsUntil.
  ASSERT_NE(::SetTimer(dialog.m_hWnd, 5095, 10, nullptr), 0u);
  ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.ticks >= 2; }));
  EXPECT_TRUE(::KillTimer(dialog.m_hWnd, 5095));

  constexpr WPARAM kCount = 100;
  std::thread poster([&dialog] {
    for (WPARAM i = 0; i < kCount; ++i) ::PostMessageA(dialog.m_hWnd, WM_NUMBERED, i, 0);
  });
  // All 100 posts are queued before the loop runs; one poster keeps them in order, and the
  // handlers run on this thread, the one running Qt.
  poster.join();
  ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.numbered.size() == kCount; }));
  for (WPARAM i = 0; i < kCount; ++i) {
    EXPECT_EQ(dialog.numbered[i].first, i);
    EXPECT_EQ(dialog.numbered[i].second, std::this_thread::get_id());
  }
}

TEST_F(QtDialogTest, MessageBoxHasOnlyOkNoIconTheAppNameAndLetsTimersRun) {
  RecordingDialog dialog;
  QtDialogBackend backend(dialog, MainLayout());
  backend.Window()->show();
  ::SetTimer(dialog.m_hWnd, 5095, 10, nullptr);
  QString title;
  QString text;
  // Start values the box should not report, so a box that was never seen fails the checks below.
  QMessageBox::Icon icon = QMessageBox::Warning;
  QMessageBox::StandardButtons buttons;
  int ticksWhileOpen = 0;
  // Look at the box from inside its own loop, and close it once the dialog's timer has ticked
  // there (or after a while, which the check below then catches).
  QTimer poll;
  const int ticksBefore = dialog.ticks;
  int polls = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    // Waits for two ticks inside the box's own loop, or up to about 1000 polls of 5 ms, then reads
    // the box and clicks OK to end its loop.
    if (dialog.ticks < ticksBefore + 2 && ++polls < 1000) return;
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    buttons = box->standardButtons();
    ticksWhileOpen = dialog.ticks - ticksBefore;
    box->button(QMessageBox::Ok)->click();
  });
  poll.start(5);
  // Blocks in the box's loop; both the poll timer and the dialog's timer fire from there.
  EXPECT_EQ(dialog.MessageBox("Program EEPROM succeeds!"), IDOK);
  poll.stop();
  EXPECT_EQ(title, QStringLiteral("qt_framework_tests"));
  EXPECT_EQ(text, QStringLiteral("Program EEPROM succeeds!"));
  EXPECT_EQ(icon, QMessageBox::NoIcon);
  EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  // Two or more ticks while the box was open show that the dialog's timers keep running under the
  // modal box.
  EXPECT_GE(ticksWhileOpen, 2);
}

TEST_F(QtDialogTest, FileChooserReturnsTheChosenPathOrCancels) {
#if defined(__SANITIZE_THREAD__)
  // The chooser lists folders on a helper thread inside the uninstrumented Qt library, whose
  // hand-offs the race detector cannot see. Nothing of ours runs on that thread.
  GTEST_SKIP() << "Qt's file chooser thread is invisible to the race detector";
#endif
  // A real file in the current folder, so the chooser has something to select.
  const QString existing = QDir::current().absoluteFilePath(QStringLiteral("qt_choice.txt"));
  QFile file(existing);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accepted" : "cancelled");
    RecordingDialog dialog;
    QtDialogBackend backend(dialog, MainLayout());
    QStringList filters;
    // Starts at a mode the chooser should not use, so a callback that never ran fails the mode
    // check.
    QFileDialog::FileMode mode = QFileDialog::Directory;
    // A zero-length single shot fires once the chooser's modal loop is pumping; it records the
    // chooser's settings, then accepts with the file or rejects.
    QTimer::singleShot(0, [&] {
      auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (chooser == nullptr) return;
      filters = chooser->nameFilters();
      mode = chooser->fileMode();
      if (accept) {
        chooser->selectFile(existing);
        static_cast<QDialog*>(chooser)->accept();
      } else {
        chooser->reject();
      }
    });
    CFileDialog chooser(TRUE, nullptr, nullptr, OFN_EXPLORER | OFN_NONETWORKBUTTON,
                        "All Files (*.*) | *.*||", &dialog);
    EXPECT_EQ(chooser.DoModal(), accept ? IDOK : IDCANCEL);
    EXPECT_EQ(chooser.GetPathName(), accept ? existing.toStdString() : std::string());
    // The Windows filter string arrives in Qt's form, and the open chooser takes any file name.
    EXPECT_EQ(filters, QStringList{QStringLiteral("All Files (*)")});
    EXPECT_EQ(mode, QFileDialog::AnyFile);
  }
}

TEST_F(QtDialogTest, Screenshot) {
  RecordingDialog dialog;
  QtDialogBackend backend(dialog, MainLayout());
  // Fills in texts, a percentage caption and a disabled button, so the image shows more than the
  // empty layout.
  dialog.SetIcon(::LoadIconA(nullptr, MAKEINTRESOURCEA(128)), TRUE);
  ::SetDlgItemTextA(dialog.m_hWnd, 1004, "1A2B");
  ::SetDlgItemTextA(dialog.m_hWnd, 1005, "3C4D");
  ::SetDlgItemTextA(dialog.m_hWnd, kFileName, "/home/operator/eeprom_read.txt");
  ::SetDlgItemTextA(dialog.m_hWnd, kRead, "37%");
  ::EnableWindow(::GetDlgItem(dialog.m_hWnd, kRead), FALSE);
  EXPECT_FALSE(backend.Window()->windowIcon().isNull());
  backend.Window()->show();
  ASSERT_TRUE(ProcessEventsUntil([&] { return backend.Window()->isVisible(); }));
  const QPixmap shot = backend.Window()->grab();
  // The grab is in device pixels, so its size is the window size scaled by the pixel ratio.
  EXPECT_EQ(shot.size(), backend.Window()->size() * shot.devicePixelRatio());
  // Relative paths, so both images are written to the working folder.
  EXPECT_TRUE(shot.save(QStringLiteral("qt_dialog.png")));
  EXPECT_TRUE(backend.Window()->windowIcon().pixmap(64).save(QStringLiteral("qt_icon.png")));
}

}  // namespace
