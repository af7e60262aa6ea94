/*
 * Reads one hidraw interface's attributes from the sysfs files under its class entry, without
 * opening the device node. Each query reads a whole file through ReadSmallFile, which yields
 * nothing for a missing, unreadable or oversized file, then parses the text. Identity and
 * PhysicalPath pick a KEY= line out of device/uevent, UsbReleaseNumber reads the USB device's
 * bcdDevice two levels up, and ReportDescriptor returns raw bytes. Nothing is cached, so every
 * call rereads the files, and a device unplugged between calls just yields empty results.
 */
#include "platform/hid/hidraw_sysfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>

namespace platform::hid {
namespace {

constexpr std::uint16_t kUsbBus = 0x0003;

// Far above any attribute we read (a report descriptor is at most 4 KiB).
constexpr std::size_t kLargestFile = 64 * 1024;

// Reads 4 KiB chunks until read returns 0, and only that sets `complete`, so a read error or an
// oversized file yields nothing rather than a prefix. A file of exactly 65536 bytes fits, but one
// of 65537 fails on the 17th read, which returns 1 byte. An interrupted read is retried.
std::optional<std::vector<std::uint8_t>> ReadSmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> content;
  std::uint8_t chunk[4096];
  bool complete = false;
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    complete = got == 0;
    if (got <= 0 || content.size() + static_cast<std::size_t>(got) > kLargestFile) {
      break;
    }
    content.insert(content.end(), chunk, chunk + got);
  }
  close(fd);
  if (!complete) {
    return std::nullopt;
  }
  return content;
}

// Only trailing newlines and spaces go: sysfs attributes such as bcdDevice end in a newline that
// ParseHex16 would reject as trailing text.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  return text;
}

// The whole of `text` as a hexadecimal number that fits 16 bits.
std::optional<std::uint16_t> ParseHex16(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  // Parsing into 32 bits lets a value such as "10000" be rejected by the range check instead of
  // wrapping to 0. `stop != end` rejects anything left over after the digits.
  const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
  if (error != std::errc() || stop != end || value > 0xFFFF) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Splits at the first two colons only, so any further colon stays in the product field and makes
// it fail. Leading zeros do not count against 16 bits: "0000046D" parses to 0x046D.
std::optional<HidIdentity> ParseHidId(std::string_view value) {
  const std::size_t first = value.find(':');
  // When there is no first colon, `second` stays npos, so the one check below covers both missing
  // colons.
  const std::size_t second = first == std::string_view::npos ? first : value.find(':', first + 1);
  if (second == std::string_view::npos) {
    return std::nullopt;
  }
  const auto bus = ParseHex16(value.substr(0, first));
  const auto vendor = ParseHex16(value.substr(first + 1, second - first - 1));
  const auto product = ParseHex16(value.substr(second + 1));
  if (!bus || !vendor || !product) {
    return std::nullopt;
  }
  return HidIdentity{*bus, *vendor, *product};
}

// The view points into `bytes`, so callers must finish with it while the vector is alive.
std::string_view AsText(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// Only a directory counts, and stat follows the class entry's symlink, so a dangling link or a
// plain file reads as absent.
bool HidrawSysfsEntry::Exists() const {
  struct stat status {};
  return stat(entryDir_.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The value of `key` ("HID_ID=") in a uevent's lines.
static std::optional<std::string_view> UeventValue(std::string_view uevent,
                                                   std::string_view key) {
  // The first line that starts with `key` wins. The last line is checked even without a trailing
  // newline, because substr(0, npos) takes the rest. The result points into `uevent`.
  std::string_view rest = uevent;
  while (!rest.empty()) {
    const std::size_t lineEnd = rest.find('\n');
    const std::string_view line = rest.substr(0, lineEnd);
    if (line.starts_with(key)) {
      return line.substr(key.size());
    }
    rest = lineEnd == std::string_view::npos ? std::string_view() : rest.substr(lineEnd + 1);
  }
  return std::nullopt;
}

std::optional<HidIdentity> HidrawSysfsEntry::Identity() const {
  const auto uevent = ReadSmallFile(entryDir_ + "/device/uevent");
  if (!uevent) {
    return std::nullopt;
  }
  const auto value = UeventValue(AsText(*uevent), "HID_ID=");
  if (!value) {
    return std::nullopt;
  }
  return ParseHidId(*value);
}

std::string HidrawSysfsEntry::PhysicalPath() const {
  const auto uevent = ReadSmallFile(entryDir_ + "/device/uevent");
  if (!uevent) {
    return {};
  }
  // The value is copied into a std::string before `uevent`, which it points into, goes out of
  // scope.
  return std::string(UeventValue(AsText(*uevent), "HID_PHYS=").value_or(""));
}

std::string PortName(std::string_view physicalPath) {
  constexpr std::string_view kFirstInterface = "/input0";
  // The name is typed after --port and printed in columns: no blanks, no control characters.
  for (const char c : physicalPath) {
    // The whole path is checked, suffix included, so a blank anywhere gives an empty name. An
    // empty path also yields empty.
    if (c <= ' ' || c > '~') {
      return {};
    }
  }
  if (physicalPath.ends_with(kFirstInterface)) {
    physicalPath.remove_suffix(kFirstInterface.size());
  }
  return std::string(physicalPath);
}

std::optional<std::uint16_t> HidrawSysfsEntry::UsbReleaseNumber(const HidIdentity& identity) const {
  // Other buses return at once, without touching sysfs.
  if (identity.bus != kUsbBus) {
    return std::nullopt;
  }
  // HID device -> USB interface -> USB device. The kernel resolves `device` before the "..".
  const auto bcdDevice = ReadSmallFile(entryDir_ + "/device/../../bcdDevice");
  if (!bcdDevice) {
    return std::nullopt;
  }
  // A value such as "1234\n" is trimmed and then parsed as hexadecimal, giving 0x1234.
  return ParseHex16(Trimmed(AsText(*bcdDevice)));
}

std::optional<std::vector<std::uint8_t>> HidrawSysfsEntry::ReportDescriptor() const {
  return ReadSmallFile(entryDir_ + "/device/report_descriptor");
}

}  // namespace platform::hid
