/*
 * Joins each field's column with ", " in RecordFields' order, the order readers match by position.
 */
#include "store/record_columns.h"

#include "station/record_fields.h"

namespace station {

std::string RecordColumns() {
  std::string columns;
  for (const RecordField& field : RecordFields()) {
    if (!columns.empty()) columns += ", ";
    columns += field.column;
  }
  return columns;
}

}  // namespace station
