/*
 * Reads and writes the bookmarks table, one SQL statement per call. Each address passes through
 * without_user_info before it is bound, so inserts, deletes and lookups compare the same form of
 * it. The listing functions read rows through the shared helpers, newest first.
 */
#include "base/url_user_info.h"
#include "storage/statement.h"
#include "storage/storage.h"

namespace velmorin {

using storage_detail::collect_rows;
using storage_detail::execute_bound;
using storage_detail::prepare_bound;

// The UNIQUE url column makes a repeated address a skipped insert, which still reports success, so
// the caller cannot tell the two apart.
Status add_bookmark(const Storage& storage, std::string_view url, std::string_view title) {
  return execute_bound(storage.conn, "INSERT OR IGNORE INTO bookmarks (url, title) VALUES (?1, ?2)",
                       {without_user_info(url), title});
}

Status upsert_bookmark(const Storage& storage, std::string_view url, std::string_view title,
                       std::int64_t created_at) {
  // excluded names the row that was to be inserted, so both title and time come from this call,
  // even when the given time is older than the stored one.
  return execute_bound(storage.conn,
                       "INSERT INTO bookmarks (url, title, created_at) VALUES (?1, ?2, ?3)\n"
                       "             ON CONFLICT(url) DO UPDATE SET title = excluded.title, "
                       "created_at = excluded.created_at",
                       {without_user_info(url), title, created_at});
}

// Deleting an address that has no bookmark succeeds.
Status delete_bookmark(const Storage& storage, std::string_view url) {
  return execute_bound(storage.conn, "DELETE FROM bookmarks WHERE url = ?1", {without_user_info(url)});
}

Result<bool> is_bookmarked(const Storage& storage, std::string_view url) {
  auto statement = VELMORIN_TRY(prepare_bound(storage.conn, "SELECT 1 FROM bookmarks WHERE url = ?1 LIMIT 1",
                                              {without_user_info(url)}));
  // An address that is not bookmarked is a successful false, so callers must look at the value and
  // not just at success.
  return statement.step();
}

Result<std::vector<Bookmark>> list_bookmarks(const Storage& storage) {
  auto statement = VELMORIN_TRY(
      prepare_bound(storage.conn, "SELECT url, title FROM bookmarks ORDER BY created_at DESC", {}));
  // One unreadable row fails the whole list. Bookmarks with the same created_at have no fixed
  // order among themselves.
  return collect_rows<Bookmark>(statement, [](const SqliteStatement& row) -> Result<Bookmark> {
    auto url = VELMORIN_TRY(row.column_text(0));
    auto title = VELMORIN_TRY(row.column_text(1));
    return Bookmark{std::move(url), std::move(title)};
  });
}

// The view given to take points into a string that lives for that one call; copy it to keep it.
Status scan_bookmark_urls(const Storage& storage, const std::function<bool(std::string_view url)>& take) {
  auto statement =
      VELMORIN_TRY(prepare_bound(storage.conn, "SELECT url FROM bookmarks ORDER BY created_at DESC", {}));
  return storage_detail::scan_first_column(statement, take);
}

Result<std::vector<DatedBookmark>> list_dated_bookmarks(const Storage& storage) {
  auto statement = VELMORIN_TRY(prepare_bound(
      storage.conn, "SELECT url, title, created_at FROM bookmarks ORDER BY created_at DESC", {}));
  return collect_rows<DatedBookmark>(statement, [](const SqliteStatement& row) -> Result<DatedBookmark> {
    auto url = VELMORIN_TRY(row.column_text(0));
    auto title = VELMORIN_TRY(row.column_text(1));
    auto created_at = VELMORIN_TRY(row.column_int64(2));
    return DatedBookmark{std::move(url), std::move(title), created_at};
  });
}

}  // namespace velmorin
