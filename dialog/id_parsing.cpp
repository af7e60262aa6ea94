/*
 * Parses hexadecimal text strtoul-style into 32 bits: it skips white space, a sign and a 0x
 * prefix, adds up digits in 64 bits, then saturates or negates.
 */
#include "dialog/id_parsing.h"

#include <cctype>

#include "base/hex_digit.h"

using base::HexDigit;

std::uint32_t ParseHex32(const char* text) {
  if (text == nullptr) {
    return 0;
  }
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) {
    ++p;
  }
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // "0x" counts as a prefix only when a digit follows; otherwise the 0 alone is the number.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) {
    p += 2;
  }
  std::uint64_t value = 0;
  bool overflow = false;
  for (int digit = HexDigit(*p); digit >= 0; digit = HexDigit(*++p)) {
    value = value * 16 + static_cast<std::uint64_t>(digit);
    // Clamping at each step keeps value*16+15 within 64 bits however many digits follow, and the
    // flag remembers that the number overflowed.
    if (value > 0xFFFFFFFFu) {
      overflow = true;
      value = 0xFFFFFFFFu;
    }
  }
  if (overflow) {
    return 0xFFFFFFFFu;
  }
  const auto result = static_cast<std::uint32_t>(value);
  // Negation wraps modulo 2^32, so "-10" gives 0xFFFFFFF0.
  return negative ? static_cast<std::uint32_t>(0u - result) : result;
}
