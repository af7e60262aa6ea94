/*
 * Parses the command line's numbers strictly: every character of the word must belong to the
 * number, and each parser returns nullopt rather than a partial or clamped value. The hexadecimal
 * parsers share ParseHex, which strips an optional 0x and caps the number of digits. ParseAddress
 * narrows that result to the part's addresses, and ParseAddressRange applies ParseAddress to each
 * side of a dash.
 */
#include "cli/numbers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace cli {

std::optional<unsigned> ParseDecimal(const std::string& text, unsigned low, unsigned high) {
  // Ten digits at most keep the sum in unsigned long long far from overflow, since 9999999999
  // fits. The range check below therefore sees the true value.
  if (text.empty() || text.size() > 10) {
    return std::nullopt;
  }
  unsigned long long value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) {
      return std::nullopt;
    }
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < low || value > high) {
    return std::nullopt;
  }
  return static_cast<unsigned>(value);
}

namespace {

// Hexadecimal digits, with or without 0x, at most `maxDigits` of them.
std::optional<unsigned> ParseHex(const std::string& text, std::size_t maxDigits) {
  std::string digits = text;
  // The size test requires a digit after the prefix. A bare "0x" keeps its x, which fails isxdigit
  // below, so it is refused.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
  }
  // With at most four digits the value is at most 0xFFFF, so the unsigned sum cannot overflow.
  if (digits.empty() || digits.size() > maxDigits) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return std::nullopt;
    }
    value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                   ? c - '0'
                                                   : std::tolower(static_cast<unsigned char>(c)) -
                                                         'a' + 10);
  }
  return value;
}

}  // namespace

std::optional<std::uint8_t> ParseHexByte(const std::string& text) {
  const std::optional<unsigned> value = ParseHex(text, 2);
  if (!value) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

std::optional<std::uint16_t> ParseHexId(const std::string& text) {
  const std::optional<unsigned> value = ParseHex(text, 4);
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

std::optional<std::uint16_t> ParseAddress(const std::string& text) {
  const std::optional<unsigned> value = ParseHex(text, 4);
  if (!value || *value > 0x7FF) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> ParseAddressRange(const std::string& text) {
  // The first dash splits the word. "-7FF" leaves an empty first half and "1-2-3" leaves a dash in
  // the second half, and both are refused.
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
  for (char c : text) {
    // Only digits and dots pass this loop. So "1.2.3" reaches strtod, which stops at the second
    // dot, and the end test below refuses it. The same test refuses ".", where strtod reads
    // nothing.
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') {
      return std::nullopt;
    }
  }
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // errno catches a value too large for a double, and value <= 0 refuses "0" and "0.0".
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value) || value <= 0 ||
      value > high) {
    return std::nullopt;
  }
  return value;
}

}  // namespace cli
