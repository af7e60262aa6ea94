#include "store/sql_connection.h"

#include <cstdlib>

namespace station {

bool SqlRows::IsNull(int row, int column) const {
  return rows[row][column].kind == SqlValue::Kind::Null;
}

std::string SqlRows::Text(int row, int column) const {
  const SqlValue& value = rows[row][column];
  return value.kind == SqlValue::Kind::Number ? std::to_string(value.number) : value.text;
}

std::int64_t SqlRows::Int(int row, int column) const {
  const SqlValue& value = rows[row][column];
  if (value.kind == SqlValue::Kind::Text) return std::strtoll(value.text.c_str(), nullptr, 10);
  return value.number;
}

std::optional<std::int64_t> SqlRows::OptionalInt(int row, int column) const {
  if (IsNull(row, column)) return std::nullopt;
  return Int(row, column);
}

FieldValue SqlRows::Field(int row, int column, FieldKind kind) const {
  if (kind == FieldKind::Text) return FieldValue{Text(row, column), {}};
  return FieldValue{{}, OptionalInt(row, column)};
}

}  // namespace station
