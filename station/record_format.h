// A record as a line of CSV or JSON, as the records file and `records` print it.
#pragma once

#include <string>

#include "station/part_record.h"
#include "station/record_fields.h"

namespace station {

// The time now, UTC, ISO 8601 with milliseconds: 2026-01-31T12:34:56.789Z.
std::string UtcNow();

// Whether `text` is a time --since takes: a date, then optionally THH:MM, :SS, .mmm and Z.
// `prefix` is it as the stored times begin.
bool ParseSinceTime(const std::string& text, std::string& prefix);

std::string CsvHeader();  // the field names, without a line end
std::string CsvLine(const PartRecord& record);
std::string JsonLine(const PartRecord& record);
// One field of the JSON line: "KEY":VALUE; `field` must have a name.
std::string JsonMember(const RecordField& field, const PartRecord& record);

}  // namespace station
