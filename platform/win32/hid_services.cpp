// HID class services over the interface behind a device handle.
#include "platform/win32/hid.h"

#include "platform/win32/device_file.h"
#include "platform/win32/kernel.h"

// A copy of the interface's query answers taken when HidD_GetPreparsedData is called, so
// HidP_GetCaps still works after the device handle is closed; HidD_FreePreparsedData deletes it.
struct HidPreparsedData {
  platform::hid::InterfaceInfo info;
};

void HidD_GetHidGuid(LPGUID hidGuid) {
  if (hidGuid != nullptr) {
    *hidGuid = GUID{0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
  }
}

BOOL HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes) {
  // LookUp yields null both for unknown handles and for handles whose object is not a DeviceFile,
  // so either case fails as an invalid parameter.
  auto file = platform::LookUp<platform::DeviceFile>(device);
  if (!file || attributes == nullptr || !file->Info().attributesReadable) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  attributes->Size = sizeof(HIDD_ATTRIBUTES);
  attributes->VendorID = file->Info().vendorId;
  attributes->ProductID = file->Info().productId;
  attributes->VersionNumber = file->Info().versionNumber;
  return TRUE;
}

BOOL HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* preparsedData) {
  auto file = platform::LookUp<platform::DeviceFile>(device);
  // An interface whose capabilities are unknown yields no preparsed data, so every block
  // HidP_GetCaps reads came from an interface with known caps.
  if (!file || preparsedData == nullptr || !file->Info().capsKnown) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *preparsedData = new HidPreparsedData{file->Info()};
  return TRUE;
}

BOOL HidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsedData) {
  if (preparsedData == nullptr) {
    return FALSE;
  }
  delete preparsedData;
  return TRUE;
}

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsedData, PHIDP_CAPS capabilities) {
  if (preparsedData == nullptr || capabilities == nullptr) {
    return HIDP_STATUS_INVALID_PREPARSED_DATA;
  }
  *capabilities = HIDP_CAPS{};
  // The record was zeroed just above, so the reserved words and every button, value and data-index
  // count read 0; only these five fields are filled.
  const auto& info = preparsedData->info;
  capabilities->UsagePage = info.usagePage;
  capabilities->Usage = info.usage;
  capabilities->InputReportByteLength = info.inputReportLength;
  capabilities->OutputReportByteLength = info.outputReportLength;
  capabilities->FeatureReportByteLength = info.featureReportLength;
  return HIDP_STATUS_SUCCESS;
}
