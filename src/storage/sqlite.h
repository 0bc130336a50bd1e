#pragma once
// A small owning wrapper over the SQLite C API: one connection, one prepared
// statement at a time, with failures as Result values that carry the engine's
// message. sqlite3.h stays out of this header.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velmorin {

class SqliteStatement;

// One open database connection; closed when destroyed. Move-only.
class SqliteConnection {
 public:
  // Opens `filename` with the sqlite3_open_v2 `flags`. On failure nothing stays open.
  static Result<SqliteConnection> open(const std::string& filename, int flags);

  // Runs one or more statements that take no parameters (fixed text only).
  Status execute_batch(const char* sql) const;
  Result<SqliteStatement> prepare(std::string_view sql) const;

  sqlite3* handle() const { return db_.get(); }

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  explicit SqliteConnection(sqlite3* db) : db_(db) {}

  std::unique_ptr<sqlite3, Closer> db_;
};

// One prepared statement of a connection; finalized when destroyed. It must
// not outlive its connection. Parameter and column indexes follow SQLite:
// parameters from 1 ("?1"), columns from 0.
class SqliteStatement {
 public:
  Status bind(int index, std::string_view text);
  Status bind(int index, std::int64_t value);

  // One step: true when it produced a row, false when the statement is done.
  Result<bool> step();
  // Steps a statement that returns no rows to its end.
  Status execute();

  // Typed column reads of the current row. A value of another storage class
  // (NULL included) or text that is not UTF-8 is an error, not a conversion.
  Result<std::string> column_text(int index) const;
  Result<std::int64_t> column_int64(int index) const;

 private:
  friend class SqliteConnection;
  struct Finalizer {
    void operator()(sqlite3_stmt* stmt) const;
  };
  SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

  std::unexpected<Error> engine_error() const;

  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

}  // namespace velmorin
