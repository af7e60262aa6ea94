// Device interface enumeration over the active HID provider.
#include "platform/win32/setupapi.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hid/provider.h"
#include "platform/win32/kernel.h"

namespace {

// A snapshot of the interfaces present when the set was made, as SetupAPI keeps one.
struct DeviceInfoSet {
  // Copied into each interface record by SetupDiEnumDeviceInterfaces; it stays zeroed when no
  // class GUID was given.
  GUID classGuid;
  // The paths the active provider listed when the set was made; an interface's position in this
  // list is its identity.
  std::vector<std::string> paths;
};

constexpr DWORD kErrorInvalidUserBuffer = 1784;
// The packed record holds 4 bytes of cbSize before the path, plus 1 byte for the path's
// terminator. The size needed is this plus the path length, so a 10-character path needs 15 bytes.
constexpr DWORD kDetailFixedSize = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + 1;

}  // namespace

HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, LPCSTR, HWND, DWORD) {
  auto* set = new DeviceInfoSet{};
  if (classGuid != nullptr) {
    set->classGuid = *classGuid;
  }
  set->paths = platform::hid::ActiveProvider().List();
  return set;
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA, const GUID*, DWORD memberIndex,
                                 PSP_DEVICE_INTERFACE_DATA interfaceData) {
  auto* devices = static_cast<DeviceInfoSet*>(set);
  if (devices == nullptr || set == INVALID_HANDLE_VALUE || interfaceData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    SetLastError(kErrorInvalidUserBuffer);
    return FALSE;
  }
  if (memberIndex >= devices->paths.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  interfaceData->InterfaceClassGuid = devices->classGuid;
  interfaceData->Flags = 1;  // active
  // Stores the index plus one, so 0 marks a record this set never filled, and
  // SetupDiGetDeviceInterfaceDetailA rejects it.
  interfaceData->Reserved = memberIndex + 1;
  return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                                      LPDWORD requiredSize, PSP_DEVINFO_DATA) {
  auto* devices = static_cast<DeviceInfoSet*>(set);
  if (devices == nullptr || interfaceData == nullptr || interfaceData->Reserved == 0 ||
      interfaceData->Reserved > devices->paths.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string& path = devices->paths[interfaceData->Reserved - 1];
  const DWORD needed = static_cast<DWORD>(kDetailFixedSize + path.size());
  if (requiredSize != nullptr) {
    *requiredSize = needed;
  }
  if (detail == nullptr) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // cbSize must hold the fixed size, not the buffer's size; the buffer length is checked
  // separately against the size needed.
  if (detail->cbSize != kDetailFixedSize) {
    SetLastError(kErrorInvalidUserBuffer);
    return FALSE;
  }
  if (detailSize < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
  return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  if (set == nullptr || set == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The set was allocated with new in SetupDiGetClassDevsA; each set must be destroyed exactly
  // once.
  delete static_cast<DeviceInfoSet*>(set);
  return TRUE;
}
