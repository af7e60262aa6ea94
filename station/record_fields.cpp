/*
 * Holds the one table of the record's fields and the three calls that read or set a field through
 * a row of it. A row either points at a PartRecord text member, used verbatim, or carries three
 * functions: a cell (the CSV and JSON text), a value (text or number for the store and spool) and
 * a setter from that value. The address range is split over two rows, range_first then range_last,
 * and their setters depend on running in that order. The range_last row has no name and no cell.
 */
#include "station/record_fields.h"

#include <cstdio>
#include <iterator>

namespace station {
namespace {

// Writes at least `digits` upper-case digits after 0x, zero-padded: Hex(0x1A, 3) gives 0x01A.
// Sixteen chars hold 0x, eight digits and the terminator.
std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

FieldValue Number(std::optional<std::int64_t> number) { return FieldValue{{}, number}; }

// CSV and JSON get eight hex digits and the store gets a number: a CRC of 0xBEEF is 0x0000BEEF as
// a cell and 48879 as a value. When absent, both are empty.
std::string CrcCell(const PartRecord& r) { return r.imageCrc ? Hex(*r.imageCrc, 8) : std::string(); }
FieldValue CrcValue(const PartRecord& r) {
  return Number(r.imageCrc ? std::optional<std::int64_t>(*r.imageCrc) : std::nullopt);
}
bool SetCrc(PartRecord& r, const FieldValue& v) {
  // Cleared first, so a value without a number leaves no CRC from before. A number is cast to 32
  // bits.
  r.imageCrc.reset();
  if (v.number) r.imageCrc = static_cast<std::uint32_t>(*v.number);
  return true;
}

std::string PartCrcCell(const PartRecord& r) { return r.partCrc ? Hex(*r.partCrc, 8) : std::string(); }
FieldValue PartCrcValue(const PartRecord& r) {
  return Number(r.partCrc ? std::optional<std::int64_t>(*r.partCrc) : std::nullopt);
}
bool SetPartCrc(PartRecord& r, const FieldValue& v) {
  r.partCrc.reset();
  if (v.number) r.partCrc = static_cast<std::uint32_t>(*v.number);
  return true;
}

std::string RangeCell(const PartRecord& r) {
  if (!r.range) return {};
  // One cell covers both columns, e.g. 0x000-0x7FF; range_last's row has no cell of its own.
  return Hex(r.range->first, 3) + "-" + Hex(r.range->last, 3);
}
FieldValue RangeFirstValue(const PartRecord& r) {
  return Number(r.range ? std::optional<std::int64_t>(r.range->first) : std::nullopt);
}
FieldValue RangeLastValue(const PartRecord& r) {
  return Number(r.range ? std::optional<std::int64_t>(r.range->last) : std::nullopt);
}
// A range is kept as two columns, its first address before its last: the first starts it, the
// last completes it, and a range missing either is none.
bool SetRangeFirst(PartRecord& r, const FieldValue& v) {
  r.range.reset();
  if (v.number) {
    const auto first = static_cast<std::uint16_t>(*v.number);
    // A first address alone makes a one-address range: 0x100 gives 0x100-0x100, and SetRangeLast
    // with 0x1FF then widens it to 0x100-0x1FF.
    r.range = AddressRange{first, first};
  }
  return true;
}
bool SetRangeLast(PartRecord& r, const FieldValue& v) {
  // This only has an effect after SetRangeFirst has run for the same record; called alone it finds
  // no range and sets none.
  if (v.number && r.range) {
    r.range->last = static_cast<std::uint16_t>(*v.number);
  } else {
    r.range.reset();
  }
  return true;
}

std::string ResultCell(const PartRecord& r) { return PartResultName(r.result); }
FieldValue ResultValue(const PartRecord& r) { return FieldValue{PartResultName(r.result), {}}; }
bool SetResult(PartRecord& r, const FieldValue& v) {
  const std::optional<PartResult> result = ParsePartResult(v.text);
  // Unknown text, e.g. passed or PASS, leaves the result Error and reports false.
  r.result = result.value_or(PartResult::Error);
  return result.has_value();
}

std::string MismatchCell(const PartRecord& r) {
  // Four digits: a first mismatch at 2047 shows as 0x07FF.
  return r.firstMismatch ? Hex(static_cast<std::uint32_t>(*r.firstMismatch), 4) : std::string();
}
FieldValue MismatchValue(const PartRecord& r) {
  return Number(r.firstMismatch ? std::optional<std::int64_t>(*r.firstMismatch) : std::nullopt);
}
bool SetMismatch(PartRecord& r, const FieldValue& v) {
  r.firstMismatch.reset();
  if (v.number) r.firstMismatch = static_cast<int>(*v.number);
  return true;
}

std::string MismatchesCell(const PartRecord& r) { return std::to_string(r.mismatches); }
FieldValue MismatchesValue(const PartRecord& r) { return Number(r.mismatches); }
bool SetMismatches(PartRecord& r, const FieldValue& v) {
  // Not nullable in the table, so an absent number becomes 0.
  r.mismatches = static_cast<int>(v.number.value_or(0));
  return true;
}

std::string DurationCell(const PartRecord& r) { return std::to_string(r.durationMs); }
FieldValue DurationValue(const PartRecord& r) { return Number(r.durationMs); }
bool SetDuration(PartRecord& r, const FieldValue& v) {
  r.durationMs = v.number.value_or(0);
  return true;
}

using K = FieldKind;
using J = JsonForm;
using R = PartRecord;

// In the order of the records table's columns, the CSV header and the JSON keys.
const RecordField kFields[] = {
    {"time", "time", K::Text, false, "time", J::String, &R::time, nullptr, nullptr, nullptr},
    {"station", "station", K::Text, false, "station", J::String, &R::station, nullptr, nullptr,
     nullptr},
    {"operator", "operator", K::Text, false, "operator", J::String, &R::operatorName, nullptr,
     nullptr, nullptr},
    {"programmer", "programmer", K::Text, false, "programmer", J::String, &R::programmer, nullptr,
     nullptr, nullptr},
    {"port", "port", K::Text, false, "port", J::String, &R::port, nullptr, nullptr, nullptr},
    {"operation", "operation", K::Text, false, "operation", J::String, &R::operation, nullptr,
     nullptr, nullptr},
    {"image", "image", K::Text, false, "image", J::StringOrNull, &R::image, nullptr, nullptr,
     nullptr},
    {"image_crc", "image_crc", K::BigNumber, true, "image_crc", J::StringOrNull, nullptr, CrcCell,
     CrcValue, SetCrc},
    {"range_first", "range_first", K::Number, true, "range", J::StringOrNull, nullptr, RangeCell,
     RangeFirstValue, SetRangeFirst},
    {"range_last", "range_last", K::Number, true, nullptr, J::StringOrNull, nullptr, nullptr,
     RangeLastValue, SetRangeLast},
    {"pool", "record_pool", K::Text, false, "pool", J::StringOrNull, &R::pool, nullptr, nullptr,
     nullptr},
    {"value", "value", K::Text, false, "value", J::StringOrNull, &R::value, nullptr, nullptr,
     nullptr},
    {"result", "result", K::Text, false, "result", J::String, nullptr, ResultCell, ResultValue,
     SetResult},
    {"reason", "reason", K::Text, false, "reason", J::String, &R::reason, nullptr, nullptr,
     nullptr},
    {"first_mismatch", "first_mismatch", K::Number, true, "first_mismatch", J::StringOrNull,
     nullptr, MismatchCell, MismatchValue, SetMismatch},
    {"mismatches", "mismatches", K::Number, false, "mismatches", J::Number, nullptr,
     MismatchesCell, MismatchesValue, SetMismatches},
    {"duration_ms", "duration_ms", K::BigNumber, false, "duration_ms", J::Number, nullptr,
     DurationCell, DurationValue, SetDuration},
    {"version", "version", K::Text, false, "version", J::String, &R::version, nullptr, nullptr,
     nullptr},
    {"ended", "ended", K::Text, false, "ended", J::StringOrNull, &R::ended, nullptr, nullptr,
     nullptr},
    {"job", "job", K::Text, false, "job", J::StringOrNull, &R::job, nullptr, nullptr, nullptr},
    {"job_sha256", "job_sha256", K::Text, false, "job_sha256", J::StringOrNull, &R::jobSha256,
     nullptr, nullptr, nullptr},
    {"part_crc", "part_crc", K::BigNumber, true, "part_crc", J::StringOrNull, nullptr, PartCrcCell,
     PartCrcValue, SetPartCrc},
    {"outcome", "outcome", K::Text, false, "outcome", J::StringOrNull, &R::outcome, nullptr,
     nullptr, nullptr},
    {"outcome_text", "outcome_text", K::Text, false, "outcome_text", J::StringOrNull,
     &R::outcomeText, nullptr, nullptr, nullptr},
    {"log_file", "log_file", K::Text, false, "log_file", J::StringOrNull, &R::logFile, nullptr,
     nullptr, nullptr},
    {"fields", "fields", K::Text, false, "fields", J::StringOrNull, &R::fields, nullptr, nullptr,
     nullptr},
};

}  // namespace

// A view of the static table, valid for the whole run, in its row order.
std::span<const RecordField> RecordFields() { return {kFields, std::size(kFields)}; }

std::string FieldCell(const RecordField& field, const PartRecord& record) {
  // A member field wins. A row with neither a member nor a cell (range_last) gives empty text.
  if (field.member != nullptr) return record.*field.member;
  return field.cell != nullptr ? field.cell(record) : std::string();
}

FieldValue FieldValueOf(const RecordField& field, const PartRecord& record) {
  if (field.member != nullptr) return FieldValue{record.*field.member, {}};
  // Every row without a member has a value function, range_last included, so this call is always
  // made through a set pointer.
  return field.value(record);
}

bool SetField(const RecordField& field, PartRecord& record, const FieldValue& value) {
  // Member fields take the text, ignore any number and never fail; other fields report their
  // setter's answer.
  if (field.member == nullptr) return field.set(record, value);
  record.*field.member = value.text;
  return true;
}

}  // namespace station
