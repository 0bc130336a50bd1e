/*
 * Wraps SQLite connections and statements in owning handles and turns engine result codes into
 * Result values. A connection prepares statements; a statement is bound, stepped, and its columns
 * read while a row is current. Errors take their text from the connection, so it is read right
 * after the call that failed.
 */
#include "storage/sqlite.h"

#include <sqlite3.h>

#include "base/unicode.h"

namespace velmorin {
namespace {

// The message belongs to the connection and changes with later calls on it, so nothing else may
// use the connection in between.
std::unexpected<Error> engine_error_of(sqlite3* db) {
  return fail(sqlite3_errmsg(db));
}

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "integer";
    case SQLITE_FLOAT:
      return "real";
    case SQLITE_TEXT:
      return "text";
    case SQLITE_BLOB:
      return "blob";
    default:
      return "null";
  }
}

// Falls back to the column's index when it has no name. Text found in created_at reads "column
// created_at holds text, expected integer".
std::unexpected<Error> column_type_error(sqlite3_stmt* stmt, int index, int found, const char* wanted) {
  const char* name = sqlite3_column_name(stmt, index);
  return fail(std::string("column ") + (name ? name : std::to_string(index)) + " holds " +
              storage_class_name(found) + ", expected " + wanted);
}

}  // namespace

void SqliteConnection::Closer::operator()(sqlite3* db) const {
  // close_v2 also copes with a statement still alive elsewhere: it defers the close until it is finalized.
  sqlite3_close_v2(db);
}

Result<SqliteConnection> SqliteConnection::open(const std::string& filename, int flags) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(filename.c_str(), &raw, flags, nullptr);
  // The engine may hand back a handle even when opening failed; it owns it from here either way.
  SqliteConnection connection(raw);
  if (rc != SQLITE_OK) {
    // With no handle there is no connection to ask, so the message comes from the code alone.
    if (!raw) return fail(sqlite3_errstr(rc));
    return engine_error_of(raw);
  }
  return connection;
}

Status SqliteConnection::execute_batch(const char* sql) const {
  char* message = nullptr;
  int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return ok();
  // Copied before the engine's buffer is freed on the next line.
  std::string text = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return fail(std::move(text));
}

// Compiles the first statement in the text and ignores what follows it; texts with several
// statements belong in execute_batch.
Result<SqliteStatement> SqliteConnection::prepare(std::string_view sql) const {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return engine_error_of(db_.get());
  }
  return SqliteStatement(db_.get(), stmt);
}

void SqliteStatement::Finalizer::operator()(sqlite3_stmt* stmt) const {
  sqlite3_finalize(stmt);
}

std::unexpected<Error> SqliteStatement::engine_error() const {
  return engine_error_of(db_);
}

Status SqliteStatement::bind(int index, std::string_view text) {
  // The engine copies the bytes, so the caller's text need not outlive the statement.
  if (sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
      SQLITE_OK)
    return engine_error();
  return ok();
}

Status SqliteStatement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_.get(), index, value) != SQLITE_OK) return engine_error();
  return ok();
}

// Stop at the first false: stepping a finished statement again starts it over.
Result<bool> SqliteStatement::step() {
  int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return engine_error();
}

Status SqliteStatement::execute() {
  bool has_row = VELMORIN_TRY(step());
  // Catches a query passed where a write was meant.
  if (has_row) return fail("statement returned rows where none were expected");
  return ok();
}

Result<std::string> SqliteStatement::column_text(int index) const {
  // The type is read before the value, since fetching a value as text may convert it and make a
  // later type check meaningless.
  int type = sqlite3_column_type(stmt_.get(), index);
  if (type != SQLITE_TEXT) return column_type_error(stmt_.get(), index, type, "text");
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), index));
  if (!bytes) {
    // A null pointer can mean that memory ran out or that the text is empty; the error code tells
    // them apart.
    if (sqlite3_errcode(db_) == SQLITE_NOMEM) return engine_error();
    return std::string();
  }
  // The length comes from the engine, so a zero byte inside the text does not cut it short. It is
  // asked for after the text, so it matches those bytes.
  std::string text(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), index)));
  if (!is_valid_utf8(text)) {
    const char* name = sqlite3_column_name(stmt_.get(), index);
    return fail(std::string("column ") + (name ? name : std::to_string(index)) +
                " holds text that is not UTF-8");
  }
  return text;
}

Result<std::int64_t> SqliteStatement::column_int64(int index) const {
  int type = sqlite3_column_type(stmt_.get(), index);
  // Without this check the engine would convert quietly, and text such as "abc" would read as 0.
  if (type != SQLITE_INTEGER) return column_type_error(stmt_.get(), index, type, "integer");
  return sqlite3_column_int64(stmt_.get(), index);
}

}  // namespace velmorin
