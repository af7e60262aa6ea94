#include "dialog/dorvane_dlg.h"

CDorvaneDlg::CDorvaneDlg() = default;

CDorvaneDlg::~CDorvaneDlg() = default;
