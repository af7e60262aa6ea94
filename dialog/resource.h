// Control and resource identifiers (shared by the resource script and the code).
#pragma once

#define IDD_DORVANE_DIALOG 102
#define IDR_MAINFRAME 128
#define IDC_READ_EEPROM 1000
#define IDC_WRITE_EEPROM 1001
#define IDC_FILE_NAME 1002
#define IDC_BROWSE 1003
#define IDC_VENDOR_ID 1004
#define IDC_PRODUCT_ID 1005
#define IDC_STOP 1006
#define IDC_PROGRAM_EEPROM 1007
