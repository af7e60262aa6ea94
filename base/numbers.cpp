/*
 * Strict readers for command-line numbers: the whole string must be digits, with no sign or
 * spaces, and any failure yields nullopt rather than a partial value. ParseHex does the work for
 * the byte and ID readers, whose digit limits keep values within their types.
 */
#include "base/numbers.h"

#include <cctype>

namespace base {

std::optional<unsigned> ParseDecimal(const std::string& text, unsigned low, unsigned high) {
  // Ten digits always fit in unsigned long long, so the sum cannot wrap before the range check; an
  // eleventh digit is refused outright.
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

std::optional<unsigned> ParseHex(const std::string& text, std::size_t maxDigits) {
  std::string digits = text;
  // The prefix is dropped only when digits follow it, so "0x" alone is kept and then fails on its
  // 'x'.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
  }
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

}  // namespace base
