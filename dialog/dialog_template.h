// The main dialog's template for the backends that build the window themselves (the Windows
// build takes the same template from its resource script).
#pragma once

#include "platform/framework/dialog_template.h"

const framework::DialogTemplate& DorvaneDialogTemplate();
// Makes the template known to CDialog under IDD_DORVANE_DIALOG.
void RegisterDorvaneDialogTemplate();
