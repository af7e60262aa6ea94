// The device layer's one way to the system's SetupAPI, HID class services and device-handle
// calls. The simulated programmer takes them over as a whole while it is plugged in, so the
// device link cannot tell it from a device behind the real drivers. Events, waits and ordinary
// files never go through here.
#pragma once

#include "platform/win32_api.h"

#include <cstddef>

namespace platform {

// The interface detail record's fixed part, which its cbSize must give: the size field and the
// first path character (5 on 32-bit Windows; 64-bit Windows pads the record to 8).
#ifdef _WIN64
inline constexpr DWORD kDetailRecordFixedSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
#else
inline constexpr DWORD kDetailRecordFixedSize =
    offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + 1;
#endif

struct DeviceCallTable {
  decltype(&::HidD_GetHidGuid) getHidGuid;
  decltype(&::SetupDiGetClassDevsA) getClassDevs;
  decltype(&::SetupDiEnumDeviceInterfaces) enumDeviceInterfaces;
  decltype(&::SetupDiGetDeviceInterfaceDetailA) getDeviceInterfaceDetail;
  decltype(&::SetupDiDestroyDeviceInfoList) destroyDeviceInfoList;
  decltype(&::CreateFileA) createFile;
  decltype(&::CloseHandle) closeHandle;
  decltype(&::HidD_GetAttributes) getAttributes;
  decltype(&::HidD_GetPreparsedData) getPreparsedData;
  decltype(&::HidD_FreePreparsedData) freePreparsedData;
  decltype(&::HidP_GetCaps) getCaps;
  decltype(&::ReadFile) readFile;
  decltype(&::WriteFile) writeFile;
  decltype(&::GetOverlappedResult) getOverlappedResult;
  decltype(&::CancelIo) cancelIo;
  decltype(&::CancelIoEx) cancelIoEx;
};

// The system's calls, or the simulated programmer's while one is registered.
const DeviceCallTable& DeviceCalls();

// The system's own calls (on Linux, the stand-in's, which serve the simulator themselves).
const DeviceCallTable& SystemDeviceCalls();

}  // namespace platform
