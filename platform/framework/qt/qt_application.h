// Running the application with its dialogs shown through Qt.
#pragma once

namespace framework {

// Dialogs shown with DoModal from now on are Qt windows. Needs a QApplication.
void UseQtDialogs();
// The program's entry with Qt: makes the QApplication, then AfxRun.
int RunQtApplication(int argc, char** argv);

}  // namespace framework
