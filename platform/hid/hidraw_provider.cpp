/*
 * Finds and opens Linux hidraw device nodes using two directories. The sysfs class directory holds
 * hidrawN entries, which are listed and read for identity and report descriptor; the device
 * directory holds the nodes themselves. List turns entries into node paths sorted by N. Query and
 * Open map a node path back to its sysfs entry through SysfsEntryOf and refuse any path other than
 * deviceDir/hidrawN. Watch reports plug events for the hidraw subsystem.
 */
#include "platform/hid/hidraw_provider.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/hid/hidraw_connection.h"
#include "platform/hid/hidraw_sysfs.h"
#include "platform/hid/uevent_watch.h"
#include "platform/hid/report_descriptor.h"

namespace platform::hid {
namespace {

constexpr std::string_view kNodePrefix = "hidraw";

// N of a name "hidrawN"; empty for any other name.
std::optional<unsigned> InterfaceNumber(std::string_view name) {
  // "hidraw" alone has no number and is rejected.
  if (!name.starts_with(kNodePrefix) || name.size() == kNodePrefix.size()) {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(kNodePrefix.size());
  unsigned number = 0;
  const char* end = digits.data() + digits.size();
  // The digits must fill the rest and fit an unsigned: "hidraw12" gives 12, "hidraw1x" stops early
  // and an overflowing number reports an error; both are rejected.
  const auto [stop, error] = std::from_chars(digits.data(), end, number);
  if (error != std::errc() || stop != end) {
    return std::nullopt;
  }
  return number;
}

// Permission errors become AccessDenied, a missing node NotFound, anything else Failed.
OpenResult OpenFailure(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return OpenResult::AccessDenied;
    case ENOENT:
      return OpenResult::NotFound;
    default:
      return OpenResult::Failed;
  }
}

}  // namespace

HidrawProvider::HidrawProvider(std::string sysfsClassDir, std::string deviceDir)
    : sysfsClassDir_(std::move(sysfsClassDir)), deviceDir_(std::move(deviceDir)) {}

std::vector<std::string> HidrawProvider::List() {
  std::vector<std::pair<unsigned, std::string>> found;
  std::error_code error;
  // With an error_code, a missing directory gives an empty list instead of an exception; an error
  // partway through ends the loop and keeps what was found.
  for (std::filesystem::directory_iterator entry(sysfsClassDir_, error), end;
       !error && entry != end; entry.increment(error)) {
    std::string name = entry->path().filename().string();
    if (const auto number = InterfaceNumber(name)) {
      found.emplace_back(*number, std::move(name));
    }
  }
  // Sorted by number, so hidraw2 comes before hidraw10, which a string sort would reverse.
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  paths.reserve(found.size());
  for (const auto& [number, name] : found) {
    paths.push_back(deviceDir_ + "/" + name);
  }
  return paths;
}

std::optional<std::string> HidrawProvider::SysfsEntryOf(const std::string& path) const {
  const std::string prefix = deviceDir_ + "/";
  // With deviceDir "/dev", "/dev/hidraw3" maps to the sysfs entry hidraw3, while "/dev/hidraw3/x"
  // is rejected because "hidraw3/x" has no clean number.
  if (!path.starts_with(prefix)) {
    return std::nullopt;
  }
  const std::string_view name = std::string_view(path).substr(prefix.size());
  if (!InterfaceNumber(name)) {
    return std::nullopt;
  }
  return sysfsClassDir_ + "/" + std::string(name);
}

bool HidrawProvider::Query(const std::string& path, InterfaceInfo& info) {
  const auto entryDir = SysfsEntryOf(path);
  if (!entryDir) {
    return false;
  }
  const HidrawSysfsEntry entry(*entryDir);
  if (!entry.Exists()) {
    return false;
  }
  // Reset so no field from an earlier query survives.
  info = InterfaceInfo{};
  info.path = path;
  info.port = PortName(entry.PhysicalPath());
  if (const auto identity = entry.Identity()) {
    info.vendorId = identity->vendorId;
    info.productId = identity->productId;
    // sysfs has no release number for the HID device itself; a USB device's bcdDevice is
    // what Windows reports as the version. Other buses give 0.
    info.versionNumber = entry.UsbReleaseNumber(*identity).value_or(0);
  } else {
    // Vendor, product and version stay 0.
    info.attributesReadable = false;
  }
  if (const auto descriptor = entry.ReportDescriptor()) {
    // Caps are marked known only when the descriptor parses.
    if (const auto lengths = ComputeReportLengths(descriptor->data(), descriptor->size())) {
      info.capsKnown = true;
      info.usagePage = lengths->usagePage;
      info.usage = lengths->usage;
      info.inputReportLength = lengths->input;
      info.outputReportLength = lengths->output;
      info.featureReportLength = lengths->feature;
    }
  }
  return true;
}

std::unique_ptr<Connection> HidrawProvider::Open(const std::string& path, bool forWrite,
                                                 OpenResult& result) {
  const auto entryDir = SysfsEntryOf(path);
  if (!entryDir) {
    result = OpenResult::NotFound;
    return nullptr;
  }
  // Writes block until the device took the report; reads wait in poll() instead.
  const int flags = O_CLOEXEC | (forWrite ? O_WRONLY : O_RDONLY | O_NONBLOCK);
  // Failure maps errno through OpenFailure.
  const int fd = open(path.c_str(), flags);
  if (fd < 0) {
    result = OpenFailure(errno);
    return nullptr;
  }
  // Only reads use this flag; a write connection keeps false.
  bool numberedReports = false;
  if (!forWrite) {
    // Reads need to know whether the device sends report IDs; writes carry theirs already.
    const auto descriptor = HidrawSysfsEntry(*entryDir).ReportDescriptor();
    if (!descriptor) {
      // The descriptor is gone, and the fd is closed here because no connection owns it yet.
      close(fd);
      result = OpenResult::Failed;
      return nullptr;
    }
    numberedReports = DescriptorNumbersReports(descriptor->data(), descriptor->size());
  }
  auto connection = HidrawConnection::Create(fd, numberedReports);
  // Create has closed the fd itself when it returns null.
  result = connection ? OpenResult::Opened : OpenResult::Failed;
  return connection;
}

std::unique_ptr<PlugWatch> HidrawProvider::Watch(std::string& error) {
  // Events are filtered to the hidraw subsystem; failures are described in error.
  return WatchUevents("hidraw", error);
}

}  // namespace platform::hid
