// The Linux desktop program: the dialog in a Qt window.
#include "dialog/dialog_template.h"
#include "platform/framework/qt/qt_application.h"

int main(int argc, char** argv) {
  RegisterDorvaneDialogTemplate();
  return framework::RunQtApplication(argc, argv);
}
