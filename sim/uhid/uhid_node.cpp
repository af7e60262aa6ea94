/*
 * Opens /dev/uhid with a message that names the likely cause when the open fails, and finds the
 * hidraw node the kernel made for a device by scanning sysfs uevent files for its HID_PHYS line.
 */
#include "sim/uhid/uhid_node.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace sim::uhid {

int OpenUhid(const std::string& path, std::string& error) {
  // O_CLOEXEC keeps the descriptor out of any program this process starts.
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) error = UhidOpenError(path, errno);
  return fd;
}

std::string UhidOpenError(const std::string& path, int error) {
  switch (error) {
    case ENOENT:
      return path + " does not exist: the uhid module is not loaded (load it as root with "
                    "'modprobe uhid')";
    case ENODEV:
    case ENXIO:
      return path + " has no driver: the uhid module is not loaded (load it as root with "
                    "'modprobe uhid')";
    case EACCES:
    case EPERM:
      return "no permission to open " + path +
             ": run dorvane-sim as root, or give your user read and write access to " + path;
    default:
      return "cannot open " + path + ": " + std::strerror(error);
  }
}

std::optional<std::string> FindHidrawNode(const std::string& sysfsClassDir, const std::string& phys,
                                          const std::string& deviceDir) {
  const std::string wanted = "HID_PHYS=" + phys;
  std::error_code error;
  // A class directory that is missing, or that fails to read partway through, just ends the loop
  // and gives nullopt.
  for (std::filesystem::directory_iterator entry(sysfsClassDir, error), end;
       !error && entry != end; entry.increment(error)) {
    std::ifstream uevent(entry->path() / "device" / "uevent");
    for (std::string line; std::getline(uevent, line);) {
      // Lines are compared whole, so phys "usb-1" does not match "HID_PHYS=usb-10". The entry
      // hidraw3 under /sys/class/hidraw gives "/dev/hidraw3".
      if (line == wanted) return deviceDir + "/" + entry->path().filename().string();
    }
  }
  return std::nullopt;
}

}  // namespace sim::uhid
