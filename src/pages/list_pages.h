#pragma once
// about:history and about:bookmarks. The shell draws only the page head and
// an empty list; the rows travel as page data, and the page script builds them
// with DOM calls, so no stored text is ever parsed as markup.

#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>

#include "storage/storage.h"

namespace velmorin {

// The newest visits the history page carries.
inline constexpr std::int64_t kHistoryPageVisits = 1000;

// One {id, url, title, ts} object per visit, in the given order.
nlohmann::json history_rows_to_json(std::span<const Visit> visits);
// One {url, title} object per bookmark, in the given order.
nlohmann::json bookmark_rows_to_json(std::span<const Bookmark> bookmarks);

// The pages from the store; a listing that fails shows as an empty list.
std::string render_history_page(const Storage& storage);
std::string render_bookmarks_page(const Storage& storage);

}  // namespace velmorin
