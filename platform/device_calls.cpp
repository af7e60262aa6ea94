/*
 * Supplies the device layer's table of SetupAPI, HID and handle calls and decides which table it
 * gets. SystemDeviceCalls fills one table once with the system functions' addresses. On Windows,
 * DeviceCalls checks for a registered provider on every call and hands out the simulated table
 * while one exists, so a caller that keeps the returned reference keeps whichever table it got.
 */
#include "platform/device_calls.h"

#include "platform/hid/provider.h"

namespace platform {

const DeviceCallTable& SystemDeviceCalls() {
  // Built once, on first use; the addresses are matched to DeviceCallTable's fields by position,
  // so both orders must agree.
  static const DeviceCallTable calls{
      &::HidD_GetHidGuid,      &::SetupDiGetClassDevsA,  &::SetupDiEnumDeviceInterfaces,
      &::SetupDiGetDeviceInterfaceDetailA, &::SetupDiDestroyDeviceInfoList,
      &::CreateFileA,          &::CloseHandle,           &::HidD_GetAttributes,
      &::HidD_GetPreparsedData, &::HidD_FreePreparsedData, &::HidP_GetCaps,
      &::ReadFile,             &::WriteFile,             &::GetOverlappedResult,
      &::CancelIo,             &::CancelIoEx};
  return calls;
}

#ifdef _WIN32
// The simulated device's calls: platform/win32/simulated_device_calls.cpp.
const DeviceCallTable& SimulatedDeviceCalls();

const DeviceCallTable& DeviceCalls() {
  return hid::RegisteredProvider() != nullptr ? SimulatedDeviceCalls() : SystemDeviceCalls();
}
#else
// The stand-in itself turns to the registered provider.
const DeviceCallTable& DeviceCalls() { return SystemDeviceCalls(); }
#endif

}  // namespace platform
