// HID class services: the subset the device link calls (Linux builds only).
#pragma once

#include "platform/win32/types.h"

using NTSTATUS = LONG;
using PHIDP_PREPARSED_DATA = struct HidPreparsedData*;

// Returned by HidP_GetCaps once it has filled the capabilities.
inline constexpr NTSTATUS HIDP_STATUS_SUCCESS = 0x00110000;
// Returned by HidP_GetCaps when either pointer is null; the cast keeps the high-bit constant in
// the signed NTSTATUS.
inline constexpr NTSTATUS HIDP_STATUS_INVALID_PREPARSED_DATA = static_cast<NTSTATUS>(0xC0110001u);

// Filled by HidD_GetAttributes, which sets Size itself to this structure's size.
struct HIDD_ATTRIBUTES {
  ULONG Size;
  USHORT VendorID;
  USHORT ProductID;
  USHORT VersionNumber;
};
using PHIDD_ATTRIBUTES = HIDD_ATTRIBUTES*;

// Filled by HidP_GetCaps, which zeroes it first and then sets only the usage, the usage page and
// the three report lengths.
struct HIDP_CAPS {
  USHORT Usage;
  USHORT UsagePage;
  USHORT InputReportByteLength;
  USHORT OutputReportByteLength;
  USHORT FeatureReportByteLength;
  USHORT Reserved[17];
  USHORT NumberLinkCollectionNodes;
  USHORT NumberInputButtonCaps;
  USHORT NumberInputValueCaps;
  USHORT NumberInputDataIndices;
  USHORT NumberOutputButtonCaps;
  USHORT NumberOutputValueCaps;
  USHORT NumberOutputDataIndices;
  USHORT NumberFeatureButtonCaps;
  USHORT NumberFeatureValueCaps;
  USHORT NumberFeatureDataIndices;
};
using PHIDP_CAPS = HIDP_CAPS*;

void HidD_GetHidGuid(LPGUID hidGuid);
BOOL HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes);
BOOL HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* preparsedData);
BOOL HidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsedData);
NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsedData, PHIDP_CAPS capabilities);
