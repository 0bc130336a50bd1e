#pragma once
// Shared steps of the store's operations: prepare one statement, bind its
// positional parameters in order (?1, ?2, ...), run it or collect its rows.
// Internal to the storage library.

#include <cstdint>
#include <initializer_list>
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
    auto bound = std::visit([&](auto value) { return statement->bind(index, value); }, parameter);
    if (!bound) return std::unexpected(std::move(bound.error()));
    ++index;
  }
  return statement;
}

inline Status execute_bound(const SqliteConnection& conn, std::string_view sql,
                            std::initializer_list<Parameter> parameters) {
  auto statement = prepare_bound(conn, sql, parameters);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return statement->execute();
}

// Steps every row through `read_row` (SqliteStatement& -> Result<Row>). The
// first failure, of a step or of a read, is the result: no partial list.
template <class Row, class ReadRow>
Result<std::vector<Row>> collect_rows(SqliteStatement& statement, ReadRow read_row) {
  std::vector<Row> rows;
  for (;;) {
    auto has_row = statement.step();
    if (!has_row) return std::unexpected(std::move(has_row.error()));
    if (!*has_row) return rows;
    auto row = read_row(statement);
    if (!row) return std::unexpected(std::move(row.error()));
    rows.push_back(std::move(*row));
  }
}

}  // namespace velmorin::storage_detail
