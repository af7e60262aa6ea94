// dorvane --simulate: the simulation options taken from the program's words (the rest left for
// Qt), the simulated programmer answering to the IDs the dialog shows, and a Read from the
// button against it in the Qt window, with a screenshot (dorvane_simulate.png in the test's
// build folder).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>

#include "app/desktop_simulation.h"
#include "dialog/dialog_template.h"
#include "platform/framework/qt/qt_dialog_backend.h"
#include "support/dialog_fixture.h"

// The font library keeps a cache for the life of the process; that is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using test_support::ScopedCurrentDirectory;
using test_support::ScopedEnvironment;

TEST(DesktopSimulation, BadOptionsAreRefusedAndOtherWordsLeftForQt) {
  DesktopSimulation bad;
  EXPECT_EQ(StartDesktopSimulation({"--sim-chunk", "0"}, bad),
            "--sim-chunk needs a whole number from 1 to 31, not '0'");
  EXPECT_EQ(bad.simulation, nullptr);

  DesktopSimulation none;
  EXPECT_EQ(StartDesktopSimulation({"-platform", "offscreen"}, none), "");
  EXPECT_EQ(none.simulation, nullptr);
  EXPECT_EQ(none.rest, (std::vector<std::string>{"-platform", "offscreen"}));
}

TEST(DesktopSimulation, TheDialogReadsTheSimulatedProgrammer) {
  TempFolder folder;
  const ScopedEnvironment home("HOME", folder / "");
  const ScopedEnvironment config("XDG_CONFIG_HOME", folder / "config");
  const ScopedCurrentDirectory current(folder / "");
  // Saved IDs other than the defaults: the simulated programmer answers to them.
  std::filesystem::create_directories(folder / "config/Dorvane");
  WriteText(folder / "config/Dorvane/Dorvane.ini", "[Dorvane]\nVendorID=BEEF\nProductID=2\n");
  WriteText(folder / "seed.txt", test_support::ImageText(test_support::Pattern(), 0, 2047));

  DesktopSimulation desktop;
  ASSERT_EQ(StartDesktopSimulation({"--sim-seed", "seed.txt", "--sim-report-ms", "1",
                                    "-style", "fusion", "--sim-dump", "dump.txt"},
                                   desktop),
            "");
  ASSERT_NE(desktop.simulation, nullptr);
  EXPECT_EQ(desktop.rest, (std::vector<std::string>{"-style", "fusion"}));

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "dorvane";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  RegisterDorvaneDialogTemplate();
  {
    CDorvaneDlg dialog;
    framework::QtDialogBackend backend(dialog, DorvaneDialogTemplate());
    ASSERT_TRUE(backend.Created());
    qobject_cast<QLineEdit*>(backend.Control(IDC_FILE_NAME))->setText("read.txt");
    backend.Window()->show();
    qobject_cast<QPushButton*>(backend.Control(IDC_READ_EEPROM))->click();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (dialog.IsPassRunning() && std::chrono::steady_clock::now() < deadline) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(dialog.LastOutcome(), Outcome::Completed);
    EXPECT_TRUE(backend.Window()->grab().save(
        QString::fromStdString(std::string(DORVANE_TEST_BUILD_DIR) + "/dorvane_simulate.png")));
  }
  EXPECT_EQ(ReadText(folder / "read.txt"),
            test_support::ImageText(test_support::Pattern(), 0, 0x3FF));
  EXPECT_TRUE(FinishDesktopSimulation(desktop));
  EXPECT_EQ(ReadText(folder / "dump.txt"),
            test_support::ImageText(test_support::Pattern(), 0, 2047));
}

}  // namespace
