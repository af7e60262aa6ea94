// The main dialog in its Qt window: the template as the operator sees it, the settings in
// the boxes, a Read run from the button on the Qt event loop, and a screenshot of the result
// (dorvane_dialog.png in the test's build folder).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <functional>

#include "dialog/dialog_template.h"
#include "platform/framework/qt/qt_dialog_backend.h"
#include "support/dialog_fixture.h"

// The font library keeps a cache for the life of the process; that is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

void EnsureApplication() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "dorvane";
  static char* argv[] = {name, nullptr};
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
}

bool ProcessEventsUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

QString WidgetText(QWidget* widget) {
  if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  return QStringLiteral("<unknown>");
}

class MainDialogOnQt : public test_support::DialogFixture {
 protected:
  void SetUp() override { EnsureApplication(); }
};

TEST_F(MainDialogOnQt, ShowsTheTemplateAndTheSettingsAndReadsFromTheButton) {
  sim::ProgrammerSettings settings;
  settings.seed = test_support::Pattern();
  settings.reportDelayMs = 2;  // slow enough to see the progress on the button
  Plug(settings);
  CDorvaneDlg dialog;
  framework::QtDialogBackend backend(dialog, DorvaneDialogTemplate());
  ASSERT_TRUE(backend.Created());

  QDialog* window = backend.Window();
  EXPECT_EQ(window->windowTitle().toStdString(),
            "Marrowin Zelto USB Device EEPROM Read/Write Utility");
  const auto& controls = DorvaneDialogTemplate().controls;
  ASSERT_EQ(backend.Controls().size(), controls.size());
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (controls[i].kind != framework::ControlKind::Edit) {
      EXPECT_EQ(WidgetText(backend.Controls()[i]).toStdString(), controls[i].text) << i;
    }
  }
  EXPECT_EQ(WidgetText(backend.Control(IDC_VENDOR_ID)).toStdString(), "1209");
  EXPECT_EQ(WidgetText(backend.Control(IDC_PRODUCT_ID)).toStdString(), "0001");
  EXPECT_TRUE(qobject_cast<QPushButton*>(backend.Control(IDOK))->isDefault());

  const std::string image = folder / "read.txt";
  qobject_cast<QLineEdit*>(backend.Control(IDC_FILE_NAME))->setText(QString::fromStdString(image));
  window->show();
  qobject_cast<QPushButton*>(backend.Control(IDC_READ_EEPROM))->click();
  EXPECT_FALSE(backend.Control(IDC_READ_EEPROM)->isEnabled());
  QWidget* readButton = backend.Control(IDC_READ_EEPROM);
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return WidgetText(readButton).endsWith('%') || !dialog.IsPassRunning();
  }));
  EXPECT_TRUE(window->grab().save(
      QString::fromStdString(std::string(DORVANE_TEST_BUILD_DIR) + "/dorvane_dialog_progress.png")));
  ASSERT_TRUE(ProcessEventsUntil([&] { return !dialog.IsPassRunning(); }));

  EXPECT_EQ(ReadText(image), test_support::ImageText(test_support::Pattern(), 0x000, 0x3FF));
  EXPECT_TRUE(backend.Control(IDC_READ_EEPROM)->isEnabled());
  EXPECT_EQ(WidgetText(backend.Control(IDC_READ_EEPROM)).toStdString(), "Read EEPROM");
  const std::string shot = std::string(DORVANE_TEST_BUILD_DIR) + "/dorvane_dialog.png";
  EXPECT_TRUE(window->grab().save(QString::fromStdString(shot)));
}

}  // namespace
