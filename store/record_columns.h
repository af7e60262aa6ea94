// The records table's columns as statements list them, from the record's one table of fields.
#pragma once

#include <string>

namespace station {

// "time, station, operator, ...".
std::string RecordColumns();

}  // namespace station
