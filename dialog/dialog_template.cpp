/*
 * Builds the main dialog's template once, on first use, and registers it under the dialog's
 * resource id, so backends that lay out the window themselves get the same controls and positions.
 */
#include "dialog/dialog_template.h"

#include "dialog/outcome.h"
#include "dialog/resource.h"

using framework::ControlKind;
using framework::DialogControl;
using framework::DialogTemplate;

const DialogTemplate& DorvaneDialogTemplate() {
  // The lambda fills a function-local static once, so the reference returned, and the pointer
  // given at registration, stay valid for the rest of the program.
  static const DialogTemplate dialog = [] {
    DialogTemplate t;
    t.caption = "Marrowin Zelto USB Device EEPROM Read/Write Utility";
    t.fontName = "MS Shell Dlg";
    t.pointSize = 8;
    t.cx = 319;
    t.cy = 73;
    // In template (and tab) order.
    t.controls = {
        {IDOK, ControlKind::DefPushButton, "Exit", 258, 50, 54, 16, framework::kTabStop},
        {IDC_READ_EEPROM, ControlKind::PushButton, OperationCaption(IDC_READ_EEPROM), 7, 50, 54, 16, framework::kTabStop},
        {IDC_WRITE_EEPROM, ControlKind::PushButton, OperationCaption(IDC_WRITE_EEPROM), 65, 50, 57, 16, framework::kTabStop},
        {-1, ControlKind::StaticRight, "File Name", 7, 27, 41, 8, framework::kGroup},
        {IDC_FILE_NAME, ControlKind::Edit, "", 52, 24, 245, 14, framework::kTabStop | framework::kBorder | framework::kAutoHScroll},
        {IDC_BROWSE, ControlKind::PushButton, "...", 299, 24, 13, 14, framework::kTabStop},
        {-1, ControlKind::StaticRight, "Vendor ID", 7, 9, 41, 8, framework::kGroup},
        {-1, ControlKind::StaticRight, "Product ID", 102, 9, 41, 8, framework::kGroup},
        {IDC_VENDOR_ID, ControlKind::Edit, "", 52, 7, 40, 14, framework::kTabStop | framework::kBorder | framework::kAutoHScroll},
        {IDC_PRODUCT_ID, ControlKind::Edit, "", 149, 7, 40, 14, framework::kTabStop | framework::kBorder | framework::kAutoHScroll},
        {IDC_STOP, ControlKind::PushButton, "Stop", 195, 50, 54, 16, framework::kTabStop},
        {IDC_PROGRAM_EEPROM, ControlKind::PushButton, OperationCaption(IDC_PROGRAM_EEPROM), 127, 50, 62, 16, framework::kTabStop},
    };
    return t;
  }();
  return dialog;
}

void RegisterDorvaneDialogTemplate() {
  framework::RegisterDialogTemplate(IDD_DORVANE_DIALOG, &DorvaneDialogTemplate());
}
