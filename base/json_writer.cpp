/*
 * Renders JSON by appending name:value pairs, each value already written as text, to one
 * comma-separated string that Text wraps in braces. Every typed adder goes through Member, and
 * nested objects and arrays are embedded by their own Text. Names and string values pass through
 * JsonQuoted, which walks the bytes and uses Utf8Length to keep only sequences within the strict
 * UTF-8 ranges.
 */
#include "base/json_writer.h"

#include <cmath>
#include <cstdio>

namespace base {
namespace {

constexpr std::string_view kReplacement = "\\ufffd";

}  // namespace

std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  // `i` must lie inside the text; JsonQuoted only calls it with i below the size.
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the bounds of the second byte
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 upward could only start
  // values past U+10FFFF, so they reach the last branch and give 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After 0xE0 the second byte must be at least 0xA0, which rules out overlong forms; after 0xED
    // it must be at most 0x9F, which rules out surrogates. 0xF0 and 0xF4 do the same for four-byte
    // forms.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

std::string JsonQuoted(std::string_view text) {
  std::string quoted = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      quoted += escape;
      ++i;
    } else if (const std::size_t length = Utf8Length(text, i); length > 0) {
      quoted.append(text.substr(i, length));
      i += length;
    } else {
      quoted += kReplacement;
      ++i;
    }
  }
  quoted += '"';
  return quoted;
}

JsonObject& JsonObject::Member(std::string_view name, std::string_view valueText) {
  // A comma goes before every member but the first; a name added twice is written twice.
  if (!members_.empty()) members_ += ',';
  members_ += JsonQuoted(name);
  members_ += ':';
  members_.append(valueText);
  return *this;
}

JsonObject& JsonObject::String(std::string_view name, std::string_view value) {
  return Member(name, JsonQuoted(value));
}

JsonObject& JsonObject::Number(std::string_view name, std::int64_t value) {
  return Member(name, std::to_string(value));
}

JsonObject& JsonObject::Decimal(std::string_view name, double value, int places) {
  // NaN and infinities have no JSON form. Finite values round to `places`, so 0.6399 with 2 gives
  // 0.64.
  if (!std::isfinite(value)) return Null(name);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", places, value);
  return Member(name, text);
}

JsonObject& JsonObject::Bool(std::string_view name, bool value) {
  return Member(name, value ? "true" : "false");
}

JsonObject& JsonObject::Null(std::string_view name) { return Member(name, "null"); }

JsonObject& JsonObject::Object(std::string_view name, const JsonObject& value) {
  return Member(name, value.Text());
}

JsonObject& JsonObject::Objects(std::string_view name, const std::vector<JsonObject>& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ',';
    text += values[i].Text();
  }
  return Member(name, text + "]");
}

JsonObject& JsonObject::StringOrNull(std::string_view name,
                                     const std::optional<std::string>& value) {
  return value ? String(name, *value) : Null(name);
}

JsonObject& JsonObject::NumberOrNull(std::string_view name, std::optional<std::int64_t> value) {
  return value ? Number(name, *value) : Null(name);
}

std::string JsonObject::Text() const { return "{" + members_ + "}"; }

}  // namespace base
