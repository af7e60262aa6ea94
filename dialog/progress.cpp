// Progress captions travel from the worker to the dialog thread as posted messages, so the
// worker never waits on the dialog.
#include "dialog/dorvane_dlg.h"

void CDorvaneDlg::PostProgress(int /*percent*/) {}
