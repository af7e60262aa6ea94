// A small dialog for the framework's tests: a default button, a push button, a label and an
// edit box, registered under its own id.
#pragma once

#include "platform/framework/dialog_template.h"

namespace framework_test {

inline constexpr UINT kTestDialogId = 9001;
inline constexpr int kRead = 1000;
inline constexpr int kName = 1002;

inline const framework::DialogTemplate& TestTemplate() {
  using framework::ControlKind;
  static const framework::DialogTemplate tmpl{
      "Test Dialog", "MS Shell Dlg", 8, 319, 73,
      {
          {IDOK, ControlKind::DefPushButton, "Exit", 258, 50, 54, 16, framework::kTabStop},
          {kRead, ControlKind::PushButton, "Read", 7, 50, 54, 16, framework::kTabStop},
          {-1, ControlKind::StaticRight, "Name", 7, 27, 41, 8, framework::kGroup},
          {kName, ControlKind::Edit, "", 52, 24, 245, 14,
           framework::kBorder | framework::kTabStop | framework::kAutoHScroll},
      }};
  return tmpl;
}

inline void RegisterTestTemplate() {
  framework::RegisterDialogTemplate(kTestDialogId, &TestTemplate());
}

}  // namespace framework_test
