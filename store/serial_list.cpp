/*
 * Turns a serial-list file into values, then gives the list an identity made of its CRC and count.
 * Parsing refuses bad lines, values too long, and values that collide once padded with zeros.
 * ListCrc uses zlib, or a local CRC table on Windows, and both give the same result.
 * StoredListText and ListValueOfStored convert a value to the store's hexadecimal text and back.
 */
#include "store/serial_list.h"

#ifdef _WIN32
#include "station/crc32_table.h"
#else
#include <zlib.h>
#endif

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "files/whole_file.h"
#include "station/hex_bytes.h"
#include "station/serial_value.h"

namespace station {
namespace {

// A million 32-byte values in plain hexadecimal (65 bytes a line) fit.
constexpr std::size_t kSerialListLimit = 64 * kMebibyte;

// A line of only spaces, tabs and returns gives an empty string, which the caller skips as blank.
std::string Trimmed(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const std::size_t last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

// Called only with a non-empty trimmed line. A quoted value gives the bytes between its quotes; a
// lone quote or an empty pair is refused by the size check, so a quoted value has at least one
// byte.
std::optional<std::vector<std::uint8_t>> ValueOf(const std::string& line) {
  if (line.front() == '"') {
    if (line.size() < 3 || line.back() != '"') return std::nullopt;
    return std::vector<std::uint8_t>(line.begin() + 1, line.end() - 1);
  }
  return ParseHexBytes(line);
}

}  // namespace

std::optional<SerialList> ParseSerialList(const std::string& text, const std::string& path,
                                          std::size_t longest, std::string& error) {
  SerialList list;
  // Each value as the part would hold it (zeros up to `longest`), and the line it is on.
  std::map<std::vector<std::uint8_t>, int> held;
  std::istringstream lines(text);
  std::string raw;
  // Every line is counted, blank and comment lines too, so errors point at the line's real place
  // in the file.
  for (int number = 1; std::getline(lines, raw); ++number) {
    const std::string line = Trimmed(raw);
    if (line.empty() || line.front() == '#') continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    const auto value = ValueOf(line);
    if (!value) {
      error = where + "'" + line.substr(0, 80) +
              "' is no value: hexadecimal bytes (02:00:5e:10:00:01) or \"text\"";
      return std::nullopt;
    }
    if (value->size() > longest) {
      error = where + "the value " + SerialText(SerialValue{std::nullopt, *value}) +
              " does not fit in " + std::to_string(longest) + (longest == 1 ? " byte" : " bytes");
      return std::nullopt;
    }
    std::vector<std::uint8_t> padded = *value;
    // Padding is used only for the duplicate check; the list keeps the value as written.
    padded.resize(longest, 0);
    if (const auto [at, added] = held.emplace(padded, number); !added) {
      error = where + "the value " + SerialText(SerialValue{std::nullopt, *value}) +
              " repeats line " + std::to_string(at->second) + "'s: the part would hold " +
              SerialText(SerialValue{std::nullopt, padded}) + " for both";
      return std::nullopt;
    }
    list.values.push_back(*value);
  }
  if (list.values.empty()) {
    error = path + ": holds no values";
    return std::nullopt;
  }
  // The CRC is taken over the unpadded values, so the same bytes written in another spelling give
  // the same identity.
  list.identity = ListIdentity{ListCrc(list.values), list.values.size()};
  return list;
}

std::optional<SerialList> ReadSerialList(const std::string& path, std::size_t longest,
                                         std::string& error) {
  std::string text;
  if (!ReadWholeFile(path, kSerialListLimit, text, error)) {
    // ReadWholeFile's message does not carry the path, so it is put in front.
    error = path + ": " + error;
    return std::nullopt;
  }
  return ParseSerialList(text, path, longest, error);
}

#ifdef _WIN32
// mingw-w64 has no zlib: the table of our own gives the same values.
std::uint32_t ListCrc(const std::vector<std::vector<std::uint8_t>>& values) {
  std::uint32_t crc = 0;
  for (const std::vector<std::uint8_t>& value : values) {
    // The length goes in before each value, so the lists [01][02 03] and [01 02][03] give
    // different CRCs.
    const std::uint8_t length = static_cast<std::uint8_t>(value.size());
    crc = Crc32Update(crc, &length, 1);
    crc = Crc32Update(crc, value.data(), value.size());
  }
  return crc;
}
#else
std::uint32_t ListCrc(const std::vector<std::vector<std::uint8_t>>& values) {
  // A zero length with Z_NULL gives zlib's starting CRC value.
  uLong crc = crc32(0L, Z_NULL, 0);
  for (const std::vector<std::uint8_t>& value : values) {
    const Bytef length = static_cast<Bytef>(value.size());
    crc = crc32(crc, &length, 1);
    crc = crc32(crc, value.data(), static_cast<uInt>(value.size()));
  }
  return static_cast<std::uint32_t>(crc);
}
#endif

std::string StoredListText(const std::vector<std::uint8_t>& value) {
  return SerialText(SerialValue{std::nullopt, value});
}

std::optional<std::vector<std::uint8_t>> ListValueOfStored(const std::string& pool,
                                                           std::uint64_t position,
                                                           const std::optional<std::string>& text,
                                                           std::string& error) {
  // Both errors use this description of the position and pool.
  const std::string where = "value at position " + std::to_string(position) +
                            " of the list pool '" + pool + "'";
  if (!text) {
    error = "there is no " + where;
    return std::nullopt;
  }
  auto value = ParseHexBytes(*text);
  // The parse result is returned either way; `error` is set only when it failed.
  if (!value) error = "the " + where + " is damaged: '" + text->substr(0, 80) + "'";
  return value;
}

}  // namespace station
