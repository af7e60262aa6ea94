/*
 * Builds backup file names from a device path's last component, made safe for any file system,
 * followed by a UTC timestamp and the CRC.
 */
#include "station/backup_name.h"

#include <cstdio>

namespace station {

bool PlainNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

std::string ProgrammerFileName(const std::string& devicePath) {
  // Both separators are searched for, so Windows and POSIX device paths lose their directories
  // alike.
  const std::size_t slash = devicePath.find_last_of("/\\");
  std::string name = slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
  for (char& c : name) {
    if (!PlainNameCharacter(c)) c = '-';
  }
  // A leading dot would hide the file.
  if (!name.empty() && name.front() == '.') name.front() = '-';
  return name.empty() ? "programmer" : name;
}

std::string BackupFileName(const std::string& devicePath, std::time_t when, std::uint32_t crc,
                           int attempt) {
  std::tm utc{};
#ifdef _WIN32
  // gmtime_s and gmtime_r both fill the caller's tm, but take their arguments in opposite order.
  gmtime_s(&utc, &when);
#else
  gmtime_r(&when, &utc);
#endif
  char time[32];
  std::strftime(time, sizeof time, "%Y%m%dT%H%M%SZ", &utc);
  char crcText[16];
  // Eight upper-case hex digits, zero-padded: a CRC of 0xABCD gives "0000ABCD".
  std::snprintf(crcText, sizeof crcText, "%08X", static_cast<unsigned>(crc));
  std::string name = ProgrammerFileName(devicePath) + "-" + time + "-" + crcText;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + ".hex";
}

}  // namespace station
