// The part record's fields, once: its CSV and JSON Lines lines, the store's columns and the
// spool's entries all go through this table, in its order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "station/part_record.h"

namespace station {

// How a field is kept: text, or a whole number (BigNumber: one past 32 bits).
enum class FieldKind { Text, Number, BigNumber };

// Its JSON value: a string, a string or null when its text is empty, or a number.
enum class JsonForm { String, StringOrNull, Number };

// A field as kept: its text, or its number (none: NULL in a column, left out of a spool entry).
struct FieldValue {
  std::string text;
  std::optional<std::int64_t> number;
};

struct RecordField {
  const char* column;    // its column in the store's records table
  const char* spoolKey;  // its key in a spool entry
  FieldKind kind;
  bool nullable;         // a number that may be absent
  // Its CSV header and JSON key; none for a column the field before it writes with its own
  // (the range's last address).
  const char* name;
  JsonForm json;
  std::string PartRecord::*member;  // a text field kept as it is; else the three below
  std::string (*cell)(const PartRecord&);
  FieldValue (*value)(const PartRecord&);
  // False, with the field set as best it can, for text that is no value of the field.
  bool (*set)(PartRecord&, const FieldValue&);
};

std::span<const RecordField> RecordFields();

// The field's text in CSV and JSON, before quoting.
std::string FieldCell(const RecordField& field, const PartRecord& record);
FieldValue FieldValueOf(const RecordField& field, const PartRecord& record);
// Sets the field from its kept value; false for text that is no value of it.
bool SetField(const RecordField& field, PartRecord& record, const FieldValue& value);

}  // namespace station
