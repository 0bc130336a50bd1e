#pragma once
// Shared steps of the store's operations: prepare one statement, bind its
// positional parameters in order (?1, ?2, ...), run it or collect its rows.
// Internal to the storage library.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "storage/sqlite.h"

namespace velmorin::storage_detail {

using Parameter = std::variant<std::string_view, std::int64_t>;

inline Result<SqliteStatement> prepare_bound(const SqliteConnection& conn, std::string_view sql,
                                             std::initializer_list<Parameter> parameters) {
  auto statement = conn.prepare(sql);
  if (!statement) return statement;
  int index = 1;
  for (const Parameter& parameter : parameters) {
    VELMORIN_TRY(std::visit([&](auto value) { return statement->bind(index, value); }, parameter));
    ++index;
  }
  return statement;
}

inline Status execute_bound(const SqliteConnection& conn, std::string_view sql,
                            std::initializer_list<Parameter> parameters) {
  auto statement = VELMORIN_TRY(prepare_bound(conn, sql, parameters));
  return statement.execute();
}

// Steps every row through `read_row` (SqliteStatement& -> Result<Row>). The
// first failure, of a step or of a read, is the result: no partial list.
template <class Row, class ReadRow>
Result<std::vector<Row>> collect_rows(SqliteStatement& statement, ReadRow read_row) {
  std::vector<Row> rows;
  for (;;) {
    bool has_row = VELMORIN_TRY(statement.step());
    if (!has_row) return rows;
    rows.push_back(VELMORIN_TRY(read_row(statement)));
  }
}

// Steps the rows of a statement whose first column is text, handing each to
// `take` until it returns true or the rows end.
inline Status scan_first_column(SqliteStatement& statement,
                                const std::function<bool(std::string_view)>& take) {
  for (;;) {
    const bool has_row = VELMORIN_TRY(statement.step());
    if (!has_row) return ok();
    const std::string text = VELMORIN_TRY(statement.column_text(0));
    if (take(text)) return ok();
  }
}

}  // namespace velmorin::storage_detail
