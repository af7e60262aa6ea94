/*
 * Parses a line of hex byte pairs, bare or separated by ':' or '-', into bytes.
 */
#include "station/hex_bytes.h"

#include "base/hex_digit.h"

namespace station {

using base::HexDigit;

std::optional<std::vector<std::uint8_t>> ParseHexBytes(const std::string& text) {
  std::string body = text;
  while (!body.empty() && (body.back() == ' ' || body.back() == '\t' || body.back() == '\r')) {
    body.pop_back();
  }
  const std::size_t start = body.find_first_not_of(" \t");
  body = start == std::string::npos ? std::string() : body.substr(start);
  if (body.empty()) return std::nullopt;
  // The third character fixes the separator: "0A:1b:FF" gives three bytes with ':', and "0A1BFF"
  // has no separator. A two-digit "0A" has no third character, so it has no separator either.
  const char separator = body.size() > 2 && (body[2] == ':' || body[2] == '-') ? body[2] : '\0';
  std::vector<std::uint8_t> bytes;
  std::size_t at = 0;
  while (at < body.size()) {
    if (at + 2 > body.size()) return std::nullopt;
    const int high = HexDigit(body[at]);
    const int low = HexDigit(body[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    at += 2;
    if (separator != '\0' && at < body.size()) {
      if (body[at] != separator) return std::nullopt;
      // Every later separator must match the first, and a separator at the end is refused.
      if (++at == body.size()) return std::nullopt;
    }
  }
  return bytes;
}

}  // namespace station
