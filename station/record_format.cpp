/*
 * Writes a record as a CSV line or a JSON object by walking RecordFields in row order and skipping
 * rows with no name, so the header, the CSV cells and the JSON keys stay aligned. It also maps
 * results to and from their names, sorts a record into a shift count, stamps the current UTC time
 * and checks --since times.
 */
#include "station/record_format.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "base/json_writer.h"
#include "station/record_fields.h"

namespace station {
namespace {

// A cell a spreadsheet would take for a formula (=, +, -, @) or whose leading tab or carriage
// return it would drop is kept text by a leading apostrophe.
std::string CsvField(const std::string& text) {
  // Only the first byte is checked: -5 becomes '-5, while a - later in the text is left alone.
  const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text[0]) !=
                                            std::string_view::npos;
  const std::string cell = formula ? "'" + text : text;
  // Quoting happens only when needed, with inner quotes doubled: a"b,c becomes "a""b,c".
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (const char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Bytes that are not valid UTF-8 become U+FFFD, so every line parses.
std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
      ++i;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
      json += escaped;
      ++i;
    } else if (const std::size_t length = base::Utf8Length(text, i); length > 0) {
      // A nonzero length is a whole valid character and is copied as it is. A length of zero sends
      // a single byte to U+FFFD, and the scan goes on from the next byte.
      json.append(text, i, length);
      i += length;
    } else {
      json += "\\uFFFD";
      ++i;
    }
  }
  return json + "\"";
}

// A text field, or null when it is empty and stands for nothing.
std::string JsonOptional(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

bool Digits(const std::string& text, std::size_t at, std::size_t count) {
  // Running past the end gives false, so callers can index without checking the length first.
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

}  // namespace

ShiftCount ShiftCountOf(const PartRecord& record) {
  if (!record.outcome.empty()) {
    if (record.outcome == "pass") return ShiftCount::Passed;
    if (record.outcome == "stopped") return ShiftCount::Stopped;
    // Any other outcome counts as failed, e.g. mismatch or write_protected.
    return record.outcome == "station_fault" ? ShiftCount::None : ShiftCount::Failed;
  }
  // Records without an outcome fall back to the result, and Error counts nowhere.
  switch (record.result) {
    case PartResult::Pass:
      return ShiftCount::Passed;
    case PartResult::Fail:
      return ShiftCount::Failed;
    case PartResult::Stopped:
      return ShiftCount::Stopped;
    case PartResult::Error:
      break;
  }
  return ShiftCount::None;
}

const char* PartResultName(PartResult result) {
  switch (result) {
    case PartResult::Pass:
      return "pass";
    case PartResult::Fail:
      return "fail";
    case PartResult::Stopped:
      return "stopped";
    case PartResult::Error:
      return "error";
  }
  return "error";
}

std::optional<PartResult> ParsePartResult(const std::string& name) {
  for (const PartResult result :
       {PartResult::Pass, PartResult::Fail, PartResult::Stopped, PartResult::Error}) {
    // Names must match exactly, so Pass or PASS gives none.
    if (name == PartResultName(result)) return result;
  }
  return std::nullopt;
}

std::string UtcNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  // The milliseconds are taken from the same now as the seconds.
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millis));
  return text;
}

bool ParseSinceTime(const std::string& text, std::string& prefix) {
  std::string body = text;
  // A trailing Z is dropped, so the prefix is the same with or without it.
  if (!body.empty() && body.back() == 'Z') body.pop_back();
  // YYYY-MM-DD, then THH:MM, :SS and .mmm, each optional after the one before it.
  const bool date = body.size() >= 10 && Digits(body, 0, 4) && body[4] == '-' &&
                    Digits(body, 5, 2) && body[7] == '-' && Digits(body, 8, 2);
  if (!date) return false;
  std::size_t at = 10;
  const auto part = [&](char separator, std::size_t digits) {
    // Reaching the end counts as success, so each later part is optional. A .mmm right after HH:MM
    // fails, since the ':' part then sees '.'.
    if (at == body.size()) return true;
    if (body[at] != separator || !Digits(body, at + 1, digits)) return false;
    at += 1 + digits;
    return true;
  };
  if (at < body.size()) {
    // The length test comes before body[at + 3], so a short tail such as T12 fails instead of
    // reading past the end.
    if (body[at] != 'T' || !Digits(body, at + 1, 2) || body.size() < at + 6 ||
        body[at + 3] != ':' || !Digits(body, at + 4, 2)) {
      return false;
    }
    at += 6;
    if (!part(':', 2) || !part('.', 3)) return false;
  }
  // Catches extra text after a complete part, e.g. a fraction of more than three digits.
  if (at != body.size()) return false;
  prefix = body;
  return true;
}

std::string CsvHeader() {
  std::string header;
  for (const RecordField& field : RecordFields()) {
    // range_last has no name because the range_first row writes the whole range, so the header has
    // one column fewer than the table.
    if (field.name == nullptr) continue;
    if (!header.empty()) header += ',';
    header += field.name;
  }
  return header;
}

std::string CsvLine(const PartRecord& r) {
  std::string line;
  bool first = true;
  for (const RecordField& field : RecordFields()) {
    if (field.name == nullptr) continue;
    if (!first) line += ',';
    first = false;
    line += CsvField(FieldCell(field, r));
  }
  return line;
}

std::string JsonMember(const RecordField& field, const PartRecord& r) {
  const std::string cell = FieldCell(field, r);
  // Number fields are inserted as their cell text. StringOrNull turns an empty cell, such as an
  // absent image_crc, into null.
  return "\"" + std::string(field.name) + "\":" +
         (field.json == JsonForm::Number   ? cell
          : field.json == JsonForm::String ? JsonString(cell)
                                           : JsonOptional(cell));
}

std::string JsonLine(const PartRecord& r) {
  std::string line = "{";
  for (const RecordField& field : RecordFields()) {
    if (field.name == nullptr) continue;
    // More than the opening brace means a member is already written, so a comma goes first.
    if (line.size() > 1) line += ',';
    line += JsonMember(field, r);
  }
  return line + "}";
}

}  // namespace station
