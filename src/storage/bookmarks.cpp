#include "storage/statement.h"
#include "storage/storage.h"

namespace velmorin {

using storage_detail::collect_rows;
using storage_detail::execute_bound;
using storage_detail::prepare_bound;

Status add_bookmark(const Storage& storage, std::string_view url, std::string_view title) {
  return execute_bound(storage.conn, "INSERT OR IGNORE INTO bookmarks (url, title) VALUES (?1, ?2)",
                       {url, title});
}

Status upsert_bookmark(const Storage& storage, std::string_view url, std::string_view title,
                       std::int64_t created_at) {
  return execute_bound(storage.conn,
                       "INSERT INTO bookmarks (url, title, created_at) VALUES (?1, ?2, ?3)\n"
                       "             ON CONFLICT(url) DO UPDATE SET title = excluded.title, "
                       "created_at = excluded.created_at",
                       {url, title, created_at});
}

Status delete_bookmark(const Storage& storage, std::string_view url) {
  return execute_bound(storage.conn, "DELETE FROM bookmarks WHERE url = ?1", {url});
}

Result<bool> is_bookmarked(const Storage& storage, std::string_view url) {
  auto statement = prepare_bound(storage.conn, "SELECT 1 FROM bookmarks WHERE url = ?1 LIMIT 1", {url});
  if (!statement) return std::unexpected(std::move(statement.error()));
  return statement->step();
}

Result<std::vector<Bookmark>> list_bookmarks(const Storage& storage) {
  auto statement =
      prepare_bound(storage.conn, "SELECT url, title FROM bookmarks ORDER BY created_at DESC", {});
  if (!statement) return std::unexpected(std::move(statement.error()));
  return collect_rows<Bookmark>(*statement, [](const SqliteStatement& row) -> Result<Bookmark> {
    auto url = row.column_text(0);
    if (!url) return std::unexpected(std::move(url.error()));
    auto title = row.column_text(1);
    if (!title) return std::unexpected(std::move(title.error()));
    return Bookmark{std::move(*url), std::move(*title)};
  });
}

Result<std::vector<DatedBookmark>> list_dated_bookmarks(const Storage& storage) {
  auto statement = prepare_bound(storage.conn,
                                 "SELECT url, title, created_at FROM bookmarks ORDER BY created_at DESC", {});
  if (!statement) return std::unexpected(std::move(statement.error()));
  return collect_rows<DatedBookmark>(*statement, [](const SqliteStatement& row) -> Result<DatedBookmark> {
    auto url = row.column_text(0);
    if (!url) return std::unexpected(std::move(url.error()));
    auto title = row.column_text(1);
    if (!title) return std::unexpected(std::move(title.error()));
    auto created_at = row.column_int64(2);
    if (!created_at) return std::unexpected(std::move(created_at.error()));
    return DatedBookmark{std::move(*url), std::move(*title), *created_at};
  });
}

}  // namespace velmorin
