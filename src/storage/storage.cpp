#include "storage/storage.h"

#include <sqlite3.h>

#include "base/trace.h"

namespace velmorin {
namespace {

// Run on every open. "IF NOT EXISTS" makes it a no-op on a file from an
// earlier run: there is no version number and no migration. The settings
// table has no reader or writer; it is created so files stay interchangeable.
// The layout of this text is kept as is: the CREATE statements are stored
// verbatim in the file's schema.
constexpr const char* kSchema = R"(
            CREATE TABLE IF NOT EXISTS visits (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                url TEXT NOT NULL,
                title TEXT NOT NULL DEFAULT '',
                visited_at INTEGER NOT NULL DEFAULT (strftime('%s','now'))
            );
            CREATE INDEX IF NOT EXISTS ix_visits_visited_at ON visits(visited_at DESC);
            CREATE TABLE IF NOT EXISTS bookmarks (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                url TEXT NOT NULL UNIQUE,
                title TEXT NOT NULL DEFAULT '',
                created_at INTEGER NOT NULL DEFAULT (strftime('%s','now'))
            );
            CREATE TABLE IF NOT EXISTS settings (
                key   TEXT PRIMARY KEY,
                value TEXT NOT NULL
            );
        )";

// Fixed texts only; nothing from outside goes into these.
constexpr const char* kPragmas[] = {
    "PRAGMA journal_mode = WAL",
    "PRAGMA synchronous = NORMAL",
    "PRAGMA foreign_keys = ON",
};

}  // namespace

Result<Storage> open_storage(const std::filesystem::path& path) {
  // One thread uses the connection at a time, so the engine's own mutex is left out.
  constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  auto conn = VELMORIN_TRY_CONTEXT(SqliteConnection::open(path.string(), kFlags),
                                   "opening sqlite database at " + path.string());

  // A file that is not a database is refused here, at its first read.
  for (const char* pragma : kPragmas) VELMORIN_TRY(conn.execute_batch(pragma));
  VELMORIN_TRY_CONTEXT(conn.execute_batch(kSchema), "initializing schema");

  trace_debug("velmorin_storage", "storage initialized");
  return Storage{std::move(conn)};
}

}  // namespace velmorin
