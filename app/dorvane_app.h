// The application object: starts the common controls and the framework, shows the main dialog
// and ends the process when the dialog ends.
#pragma once

#include "platform/framework/framework.h"

class CDorvaneApp : public CWinApp {
 public:
  CDorvaneApp();
  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};

extern CDorvaneApp theApp;
