#pragma once
// The store of visited pages and bookmarks: one SQLite database file,
// velmorin.db in the profile folder. Every operation is one SQL statement,
// prepared when called and finalized before it returns. The connection is
// opened without the engine's own mutex: use a Storage from one thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "storage/sqlite.h"

namespace velmorin {

// The open store. Not copyable; destroying it closes the connection.
struct Storage {
  SqliteConnection conn;
};

struct Visit {
  std::int64_t id = 0;
  std::string url;
  std::string title;
  std::int64_t visited_at = 0;  // Unix seconds
};

struct Bookmark {
  std::string url;
  std::string title;
};

struct DatedBookmark {
  std::string url;
  std::string title;
  std::int64_t created_at = 0;  // Unix seconds
};

// Opens (creating when missing) the database at `path` and makes sure its
// tables exist. An existing file keeps its rows; there is no migration.
Result<Storage> open_storage(const std::filesystem::path& path);

// Addresses are compared byte for byte: callers pass them unchanged and the
// store never normalises them. New rows take the database's clock.

Status record_visit(const Storage& storage, std::string_view url, std::string_view title);
// Gives the newest visit of `url` the title its page reported after the visit was recorded.
Status retitle_latest_visit(const Storage& storage, std::string_view url, std::string_view title);
// Newest first, at most `limit` rows (SQLite reads a negative limit as none).
// Visits of the same second come in the database's order.
Result<std::vector<Visit>> list_recent_visits(const Storage& storage, std::int64_t limit);
// Hands the addresses of the `limit` most recent visits, newest first, to
// `take` until it returns true. No list is built: the address bar asks on
// every keystroke.
Status scan_recent_visit_urls(const Storage& storage, std::int64_t limit,
                              const std::function<bool(std::string_view url)>& take);
// Deleting an id that does not exist is not an error.
Status delete_visit(const Storage& storage, std::int64_t id);
Status clear_visits(const Storage& storage);

// An address already bookmarked keeps its row, title and time.
Status add_bookmark(const Storage& storage, std::string_view url, std::string_view title);
// Inserts, or gives an existing address the new title and time (its id stays).
Status upsert_bookmark(const Storage& storage, std::string_view url, std::string_view title,
                       std::int64_t created_at);
Status delete_bookmark(const Storage& storage, std::string_view url);
Result<bool> is_bookmarked(const Storage& storage, std::string_view url);
// All bookmarks, newest first.
Result<std::vector<Bookmark>> list_bookmarks(const Storage& storage);
// Hands every bookmark's address, newest first, to `take` until it returns true.
Status scan_bookmark_urls(const Storage& storage, const std::function<bool(std::string_view url)>& take);
Result<std::vector<DatedBookmark>> list_dated_bookmarks(const Storage& storage);

}  // namespace velmorin
