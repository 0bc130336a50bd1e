/*
 * Records, retitles, lists and deletes page visits, one SQL statement per call. Addresses go
 * through without_user_info when stored and when matched, so retitle_latest_visit finds the rows
 * that record_visit wrote.
 */
#include "base/url_user_info.h"
#include "storage/statement.h"
#include "storage/storage.h"

namespace velmorin {

using storage_detail::collect_rows;
using storage_detail::execute_bound;
using storage_detail::prepare_bound;

// Each call adds a row, also for an address seen before. The time comes from the column's default:
// strftime gives text, and the INTEGER column stores it as the integer that column_int64 demands.
Status record_visit(const Storage& storage, std::string_view url, std::string_view title) {
  VELMORIN_TRY_CONTEXT(execute_bound(storage.conn, "INSERT INTO visits (url, title) VALUES (?1, ?2)",
                                     {without_user_info(url), title}),
                       "recording visit");
  return ok();
}

// Ids only grow, so the highest one is the latest insert. For an address without visits MAX gives
// NULL, which matches no row, and the call still succeeds.
Status retitle_latest_visit(const Storage& storage, std::string_view url, std::string_view title) {
  VELMORIN_TRY_CONTEXT(execute_bound(storage.conn,
                                     "UPDATE visits SET title = ?2 WHERE id = "
                                     "(SELECT MAX(id) FROM visits WHERE url = ?1)",
                                     {without_user_info(url), title}),
                       "titling visit");
  return ok();
}

Result<std::vector<Visit>> list_recent_visits(const Storage& storage, std::int64_t limit) {
  // The id settles ties: visits 7 and 8 of the same second come out as 8, 7.
  auto statement = VELMORIN_TRY(prepare_bound(
      storage.conn,
      "SELECT id, url, title, visited_at FROM visits ORDER BY visited_at DESC, id DESC LIMIT ?1", {limit}));
  return collect_rows<Visit>(statement, [](const SqliteStatement& row) -> Result<Visit> {
    auto id = VELMORIN_TRY(row.column_int64(0));
    auto url = VELMORIN_TRY(row.column_text(1));
    auto title = VELMORIN_TRY(row.column_text(2));
    auto visited_at = VELMORIN_TRY(row.column_int64(3));
    return Visit{id, std::move(url), std::move(title), visited_at};
  });
}

// The limit counts visits, not distinct addresses, so take may get the same address several times.
Status scan_recent_visit_urls(const Storage& storage, std::int64_t limit,
                              const std::function<bool(std::string_view url)>& take) {
  auto statement = VELMORIN_TRY(prepare_bound(
      storage.conn, "SELECT url FROM visits ORDER BY visited_at DESC, id DESC LIMIT ?1", {limit}));
  return storage_detail::scan_first_column(statement, take);
}

Status delete_visit(const Storage& storage, std::int64_t id) {
  return execute_bound(storage.conn, "DELETE FROM visits WHERE id = ?1", {id});
}

// AUTOINCREMENT keeps its counter, so new visits do not reuse the ids deleted here.
Status clear_visits(const Storage& storage) {
  return execute_bound(storage.conn, "DELETE FROM visits", {});
}

}  // namespace velmorin
