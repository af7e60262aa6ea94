/*
 * Enumerates the HID interfaces present through the platform's table of device calls and turns
 * each into a path, then, for list, into a DeviceInfo. InterfacePaths walks the interface set by
 * increasing index, fetching each path with a size query followed by a fetch of the detail record.
 * Describe and PathsWithIds then open each path with no access rights to read its IDs and report
 * lengths. Small owning structs close the info set and every handle on each return path, early
 * returns included.
 */
#include "engine/device_list.h"

#include <cstddef>
#include <memory>
#include <new>
#include <string>

#include "engine/device_ports.h"
#include "platform/device_calls.h"

namespace engine {
namespace {

// Every system call goes through this table, so the code here depends only on what
// platform::DeviceCalls returns.
const platform::DeviceCallTable& Calls() { return platform::DeviceCalls(); }

constexpr DWORD kDetailFixedSize = platform::kDetailRecordFixedSize;

// Owns the enumeration set; both null and INVALID_HANDLE_VALUE count as no set, so neither is ever
// destroyed.
struct DeviceInfoSet {
  HDEVINFO set;
  ~DeviceInfoSet() {
    if (set != nullptr && set != INVALID_HANDLE_VALUE) Calls().destroyDeviceInfoList(set);
  }
  bool Valid() const { return set != nullptr && set != INVALID_HANDLE_VALUE; }
};

struct QueryHandle {
  HANDLE handle;
  ~QueryHandle() {
    if (Open()) Calls().closeHandle(handle);
  }
  bool Open() const { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
};

// The interface's path, or nothing when the record cannot be fetched.
bool InterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& interfaceData, std::string& path) {
  // The first call, with no buffer, only reports the size the record needs.
  DWORD size = 0;
  Calls().getDeviceInterfaceDetail(set, &interfaceData, nullptr, 0, &size, nullptr);
  // If the size query reports less than the fixed part (for instance leaves 0), the buffer is
  // raised to the fixed size so the header written below still fits.
  if (size < kDetailFixedSize) size = kDetailFixedSize;
  // A failed allocation skips this interface instead of throwing.
  std::unique_ptr<char[]> storage(new (std::nothrow) char[size]);
  if (!storage) return false;
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.get());
  // cbSize is the fixed record size, not the buffer size; the path follows it inside the same
  // buffer.
  detail->cbSize = kDetailFixedSize;
  if (!Calls().getDeviceInterfaceDetail(set, &interfaceData, detail, size, nullptr, nullptr)) {
    return false;
  }
  // The path is copied out before the buffer is freed on return.
  path = detail->DevicePath;
  return true;
}

// An open with no access rights, as the device link's search does: it needs no permission on
// the device.
HANDLE OpenForQueries(const std::string& path) {
  return Calls().createFile(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     0, nullptr);
}

DeviceInfo Describe(const std::string& path) {
  DeviceInfo info;
  info.path = path;
  info.port = PortOf(path);
  const QueryHandle device{OpenForQueries(path)};
  info.opened = device.Open();
  // An interface that will not open keeps empty IDs and lengths, and accessible stays false.
  if (!info.opened) return info;

  HIDD_ATTRIBUTES attributes{};
  attributes.Size = sizeof(attributes);
  // A failed attributes call leaves the IDs empty, while the report lengths below may still be
  // filled.
  if (Calls().getAttributes(device.handle, &attributes)) {
    info.vendorId = attributes.VendorID;
    info.productId = attributes.ProductID;
  }
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  if (Calls().getPreparsedData(device.handle, &preparsed)) {
    HIDP_CAPS caps{};
    if (Calls().getCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS) {
      info.inputReportLength = caps.InputReportByteLength;
      info.outputReportLength = caps.OutputReportByteLength;
    }
    // The preparsed data is freed whether or not the caps call succeeded.
    Calls().freePreparsedData(preparsed);
  }
  // A second open, with read and write access, decides accessible; both handles close when
  // Describe returns.
  const QueryHandle transfer{Calls().createFile(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, 0, nullptr)};
  info.accessible = transfer.Open();
  return info;
}

// The paths of the HID interfaces present, in the enumeration's order.
std::vector<std::string> InterfacePaths() {
  GUID hidGuid{};
  Calls().getHidGuid(&hidGuid);
  const DeviceInfoSet devices{
      Calls().getClassDevs(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)};
  std::vector<std::string> paths;
  if (!devices.Valid()) return paths;
  // The loop ends at the first index that enumerates nothing; an interface whose path cannot be
  // fetched is skipped without ending it.
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof(interfaceData);
    if (!Calls().enumDeviceInterfaces(devices.set, nullptr, &hidGuid, index, &interfaceData)) {
      break;
    }
    std::string path;
    if (InterfacePath(devices.set, interfaceData, path)) paths.push_back(path);
  }
  return paths;
}

}  // namespace

std::vector<DeviceInfo> Devices() {
  std::vector<DeviceInfo> devices;
  for (const std::string& path : InterfacePaths()) devices.push_back(Describe(path));
  return devices;
}

// Enumerates afresh on each call; an interface that will not open or has no readable attributes
// never matches.
std::vector<std::string> PathsWithIds(std::uint16_t vendorId, std::uint16_t productId) {
  std::vector<std::string> matching;
  for (const std::string& path : InterfacePaths()) {
    const QueryHandle device{OpenForQueries(path)};
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof(attributes);
    if (device.Open() && Calls().getAttributes(device.handle, &attributes) &&
        attributes.VendorID == vendorId && attributes.ProductID == productId) {
      matching.push_back(path);
    }
  }
  return matching;
}

}  // namespace engine
