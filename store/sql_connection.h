// What the SQL store needs of an engine's connection: one statement run with its values, its
// rows read whole, and the engine's last error.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "station/record_fields.h"

namespace station {

// A value sent or read: NULL, text or a whole number.
struct SqlValue {
  enum class Kind { Null, Text, Number };
  Kind kind = Kind::Null;
  std::string text;
  std::int64_t number = 0;

  static SqlValue Of(std::string text) { return {Kind::Text, std::move(text), 0}; }
  static SqlValue Of(std::int64_t number) { return {Kind::Number, {}, number}; }
};

// A statement's values, in the order of its `?` marks.
class SqlValues {
 public:
  SqlValues& Add(SqlValue value) {
    values_.push_back(std::move(value));
    return *this;
  }
  SqlValues& Add(const std::string& text) { return Add(SqlValue::Of(text)); }
  SqlValues& Add(const char* text) { return Add(SqlValue::Of(std::string(text))); }
  SqlValues& Add(std::int64_t number) { return Add(SqlValue::Of(number)); }
  SqlValues& Add(std::uint64_t number) { return Add(static_cast<std::int64_t>(number)); }
  SqlValues& Add(int number) { return Add(static_cast<std::int64_t>(number)); }
  template <typename T>
  SqlValues& Add(const std::optional<T>& value) {
    if (value) return Add(*value);
    return Add(SqlValue());
  }
  SqlValues& Add(FieldKind kind, const FieldValue& value) {
    return kind == FieldKind::Text ? Add(value.text) : Add(value.number);
  }

  const std::vector<SqlValue>& All() const { return values_; }

 private:
  std::vector<SqlValue> values_;
};

// What a statement gave: whether it ran, its rows, and how many rows it changed.
struct SqlRows {
  bool ok = false;
  std::vector<std::vector<SqlValue>> rows;
  int changed = 0;

  int Count() const { return static_cast<int>(rows.size()); }
  bool IsNull(int row, int column) const;
  std::string Text(int row, int column) const;
  std::int64_t Int(int row, int column) const;
  std::optional<std::int64_t> OptionalInt(int row, int column) const;
  FieldValue Field(int row, int column, FieldKind kind) const;
};

// `sql` as an engine takes it: `mark` writes each `?` (the next value's place) and `now` each
// {now}, in their order.
std::string EngineStatement(const std::string& sql, const std::function<void(std::string&)>& mark,
                            const std::function<void(std::string&)>& now);

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  // Runs one statement: each `?` in `sql` takes the next of `values`, and {now} stands for the
  // time now, as the engine's clock for the store tells it (UtcNow's form).
  virtual SqlRows Run(const std::string& sql, const SqlValues& values = SqlValues()) = 0;
  virtual bool InTransaction() const = 0;
  // The engine's text for the last failure.
  virtual std::string LastError() const = 0;
  // The same for a statement that failed: never empty.
  virtual std::string FailureText() const { return LastError(); }
};

}  // namespace station
