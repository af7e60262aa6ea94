/*
 * Gives SqlRows its typed readers and provides EngineStatement, which rewrites the store's `?` and
 * {now} marks into an engine's own syntax through two callbacks.
 */
#include "store/sql_connection.h"

#include <cstdlib>
#include <string_view>

namespace station {

bool SqlRows::IsNull(int row, int column) const {
  // Rows and columns are not checked: callers must pass positions within the result.
  return rows[row][column].kind == SqlValue::Kind::Null;
}

std::string SqlRows::Text(int row, int column) const {
  const SqlValue& value = rows[row][column];
  // A number read as text gives its decimal form; 42 gives "42".
  return value.kind == SqlValue::Kind::Number ? std::to_string(value.number) : value.text;
}

std::int64_t SqlRows::Int(int row, int column) const {
  const SqlValue& value = rows[row][column];
  // Text is read as a leading decimal, which strtoll turns into 0 when there is none; NULL gives
  // the zero held in `number`.
  if (value.kind == SqlValue::Kind::Text) return std::strtoll(value.text.c_str(), nullptr, 10);
  return value.number;
}

std::optional<std::int64_t> SqlRows::OptionalInt(int row, int column) const {
  if (IsNull(row, column)) return std::nullopt;
  return Int(row, column);
}

FieldValue SqlRows::Field(int row, int column, FieldKind kind) const {
  if (kind == FieldKind::Text) return FieldValue{Text(row, column), {}};
  // For a number field, NULL becomes an absent value rather than 0.
  return FieldValue{{}, OptionalInt(row, column)};
}

std::string EngineStatement(const std::string& sql, const std::function<void(std::string&)>& mark,
                            const std::function<void(std::string&)>& now) {
  static constexpr std::string_view kNow = "{now}";
  std::string text;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    // Marks are handled in their order: "x = ? AND t < {now}" calls `mark` once and then `now`
    // once. After {now}, `i` moves past the whole token.
    if (sql.compare(i, kNow.size(), kNow) == 0) {
      now(text);
      i += kNow.size() - 1;
    } else if (sql[i] == '?') {
      mark(text);
    } else {
      text += sql[i];
    }
  }
  return text;
}

}  // namespace station
