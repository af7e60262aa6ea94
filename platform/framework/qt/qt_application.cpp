/*
 * Wires the framework's dialog factory and ownerless message box to Qt, then runs the application
 * inside a QApplication.
 */
#include "platform/framework/qt/qt_application.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/framework/qt/app_icon.h"
#include "platform/framework/qt/qt_dialog_backend.h"
#include "platform/framework/win_app.h"

namespace framework {

void UseQtDialogs() {
  SetDialogBackendFactory([](CDialog& dialog, const DialogTemplate& tmpl) {
    return std::make_unique<QtDialogBackend>(dialog, tmpl);
  });
  // The message box type is ignored; the box shows only OK, and the function always reports IDOK.
  SetOwnerlessMessageBox([](const std::string& text, const std::string& caption, UINT) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
    return IDOK;
  });
}

int RunQtApplication(int argc, char** argv) {
  // Created before anything that makes widgets, and lives until this function returns.
  QApplication application(argc, argv);
  QApplication::setWindowIcon(ApplicationIcon());
  UseQtDialogs();
  const int exitCode = AfxRun(argc, argv);
  // Both hooks are cleared before the QApplication is destroyed, so nothing left calling them can
  // build Qt widgets after that.
  SetDialogBackendFactory({});
  SetOwnerlessMessageBox({});
  return exitCode;
}

}  // namespace framework
