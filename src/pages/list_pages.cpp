/*
 * Renders the history and bookmarks pages along one path: read the store, turn the rows into JSON,
 * and hand that to the page shell beside a body whose list is still empty. Both pages share the
 * same body markup and differ in texts, row fields and the clear button.
 */
#include "pages/list_pages.h"

#include <nlohmann/json.hpp>

#include "base/url_user_info.h"
#include "pages/page_shell.h"

namespace velmorin {

namespace {

// The head of a list page: heading, filter field and an optional button,
// then the list the page script fills.
std::string render_list_body(std::string_view heading, std::string_view placeholder,
                             std::string_view button) {
  // The arguments are inserted without escaping, so callers must pass fixed markup, not stored
  // text such as a page title.
  std::string body =
      "<div class=\"wrap\"><div class=\"head\"><div class=\"grow\"><div class=\"eyebrow\">Velmorin</div>"
      "<h1 class=\"page\">";
  body += heading;
  body += "</h1></div><input class=\"filter\" id=\"filter\" placeholder=\"";
  body += placeholder;
  body += "\" spellcheck=\"false\">";
  body += button;
  body += "</div><div class=\"list\" id=\"list\"></div></div>";
  return body;
}

}  // namespace

// User information is taken out of each address here, so a login stored within a URL does not
// reach the page data. The title goes in as stored.
nlohmann::json history_rows_to_json(std::span<const Visit> visits) {
  nlohmann::json items = nlohmann::json::array();
  for (const Visit& visit : visits)
    items.push_back({{"id", visit.id},
                     {"url", without_user_info(visit.url)},
                     {"title", visit.title},
                     {"ts", visit.visited_at}});
  return items;
}

nlohmann::json bookmark_rows_to_json(std::span<const Bookmark> bookmarks) {
  nlohmann::json items = nlohmann::json::array();
  for (const Bookmark& bookmark : bookmarks)
    items.push_back({{"url", without_user_info(bookmark.url)}, {"title", bookmark.title}});
  return items;
}

std::string render_history_page(const Storage& storage) {
  auto visits = list_recent_visits(storage, kHistoryPageVisits);
  // A failed read becomes an empty list, so the dereferences below hold. The page then looks like
  // one with no history, without the clear button.
  if (!visits) visits = std::vector<Visit>{};
  const std::string_view button =
      visits->empty()
          ? ""
          : "<button class=\"chip danger\" onclick=\"arm(this,'clear-history')\">Clear history</button>";
  const nlohmann::json data = {{"kind", "history"},
                               {"items", history_rows_to_json(*visits)},
                               {"empty", "No history yet. Pages and QEV sites you open show up here."}};
  return render_page_shell("History", "", render_list_body("History", "Search history  ( / )", button),
                           &data);
}

std::string render_bookmarks_page(const Storage& storage) {
  auto bookmarks = list_bookmarks(storage);
  // As on the history page, a failed read must be replaced before `*bookmarks` is used; the user
  // sees the "No bookmarks yet" text.
  if (!bookmarks) bookmarks = std::vector<Bookmark>{};
  const nlohmann::json data = {
      {"kind", "bookmarks"},
      {"items", bookmark_rows_to_json(*bookmarks)},
      {"empty", "No bookmarks yet. Press Ctrl+D or click the star to bookmark a page."}};
  return render_page_shell("Bookmarks", "", render_list_body("Bookmarks", "Search bookmarks  ( / )", ""),
                           &data);
}

}  // namespace velmorin
