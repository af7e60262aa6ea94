/*
 * Reads EEPROM addresses, address ranges and second counts from command-line words. Each function
 * returns nothing unless the whole word is a value within its bounds.
 */
#include "job/numbers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "base/numbers.h"

namespace job {

std::optional<std::uint16_t> ParseAddress(const std::string& text) {
  const std::optional<unsigned> value = base::ParseHex(text, 4);
  // Whatever ParseHex takes, anything above 0x7FF is refused: "7FF" gives 0x7FF, and "800" gives
  // nothing.
  if (!value || *value > 0x7FF) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> ParseAddressRange(const std::string& text) {
  // The word is split at its first dash, and each side must be an address on its own. "100-100" is
  // allowed and names one byte.
  const std::size_t dash = text.find('-');
  if (dash == std::string::npos) return std::nullopt;
  const std::optional<std::uint16_t> first = ParseAddress(text.substr(0, dash));
  const std::optional<std::uint16_t> last = ParseAddress(text.substr(dash + 1));
  if (!first || !last || *first > *last) return std::nullopt;
  return std::make_pair(*first, *last);
}

std::optional<double> ParseSeconds(const std::string& text, double high) {
  // strtod would also take leading blanks, hexadecimal, "inf" and "nan": none of them is a
  // plain number of seconds.
  if (text.empty()) {
    return std::nullopt;
  }
  // Only digits and '.' pass. "1e3", "-1", " 2" and "0x10" all fail here, before strtod could read
  // them.
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') {
      return std::nullopt;
    }
  }
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The end pointer must reach the end of the word: "1.2.3" stops at the second dot and "." reads
  // nothing, so both fail. Zero also fails ("0.0"), as does anything above `high`, and so does an
  // overflow that strtod reports through errno.
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value) || value <= 0 ||
      value > high) {
    return std::nullopt;
  }
  return value;
}

}  // namespace job
