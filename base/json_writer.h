// JSON text of our own for machine-readable output: one object per line, its members in the
// order they were added. Strings are escaped so that any byte sequence makes a valid line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// `text` as a JSON string, quotes included: quotation mark, backslash and control characters
// escaped (the latter as \u00XX), valid UTF-8 passed through, and each byte that is not part of
// valid UTF-8 written as U+FFFD, so that a file name in another encoding cannot break the line.
std::string JsonQuoted(std::string_view text);

// The length of the valid UTF-8 sequence that starts at `text[i]`; 0 when the byte there starts
// none (overlong forms, surrogates and values past U+10FFFF are not valid).
std::size_t Utf8Length(std::string_view text, std::size_t i);

class JsonObject {
 public:
  JsonObject& String(std::string_view name, std::string_view value);
  JsonObject& Number(std::string_view name, std::int64_t value);
  // A finite number with `places` digits after the point ("0.64"); null when not finite.
  JsonObject& Decimal(std::string_view name, double value, int places);
  JsonObject& Bool(std::string_view name, bool value);
  JsonObject& Null(std::string_view name);
  JsonObject& Object(std::string_view name, const JsonObject& value);
  // An array of objects, in their order ("[]" for none).
  JsonObject& Objects(std::string_view name, const std::vector<JsonObject>& values);
  // The value, or null when there is none.
  JsonObject& StringOrNull(std::string_view name, const std::optional<std::string>& value);
  JsonObject& NumberOrNull(std::string_view name, std::optional<std::int64_t> value);

  // "{...}", without a line end.
  std::string Text() const;

 private:
  JsonObject& Member(std::string_view name, std::string_view valueText);

  std::string members_;
};

}  // namespace base
