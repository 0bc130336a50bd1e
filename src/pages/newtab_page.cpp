/*
 * Builds the new tab page as one HTML string from fixed markup and tiles read from the store.
 * Bookmarks and recent visits are first turned into lists of finished tiles, the lists become
 * sections, and the joined body goes through render_page_shell. Stored text is escaped where its
 * tile is built, so the later steps join ready HTML and must not escape it again. No state is kept
 * between calls: a render reads the store anew.
 */
#include "pages/newtab_page.h"

#include <unordered_set>

#include "base/escape.h"
#include "base/unicode.h"
#include "pages/page_shell.h"
#include "pages/version_info.h"

namespace velmorin {

namespace {

// The address without its scheme and a leading "www." (kept when too little
// would remain).
std::string_view tile_label_for(std::string_view url) {
  // At most one scheme comes off, and the match is case-sensitive. An address with another scheme
  // keeps it in the label.
  for (const std::string_view scheme : {"https://", "http://", "qev://"}) {
    if (url.starts_with(scheme)) {
      url.remove_prefix(scheme.size());
      break;
    }
  }
  if (url.starts_with("www.") && url.size() - 4 > 3) url.remove_prefix(4);
  return url;
}

// The rect finds its gradient through the id "lg", so the id and url(#lg) must change together.
// The drawing is hidden from screen readers because the product name follows it as text.
constexpr std::string_view kLogo =
    "<svg width=\"56\" height=\"56\" viewBox=\"0 0 512 512\" aria-hidden=\"true\"><defs>"
    "<linearGradient id=\"lg\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0\" "
    "stop-color=\"#151b33\"/>"
    "<stop offset=\"1\" stop-color=\"#0b0f1e\"/></linearGradient></defs>"
    "<rect x=\"5\" y=\"5\" width=\"502\" height=\"502\" rx=\"120\" fill=\"url(#lg)\" stroke=\"#2d3f6b\" "
    "stroke-width=\"10\"/>"
    "<text x=\"244\" y=\"338\" text-anchor=\"middle\" font-family=\"-apple-system,Segoe "
    "UI,Roboto,sans-serif\" "
    "font-weight=\"900\" font-size=\"300\" fill=\"#818cf8\">V</text>"
    "<circle cx=\"356\" cy=\"322\" r=\"28\" fill=\"#22d3ee\"/></svg>";

// The handler cancels the browser's own submit before calling go(); otherwise the form would also
// load the page again with the text in its query. this.q is the input with the name "q", so
// renaming the input breaks the handler.
constexpr std::string_view kAddressForm =
    "<form class=\"omni\" autocomplete=\"off\" onsubmit=\"event.preventDefault();go(this.q.value)\">"
    "<input name=\"q\" id=\"q\" placeholder=\"Enter a QEV name or an address, or @site to ask\" "
    "spellcheck=\"false\" autofocus aria-label=\"QEV name or address\">"
    "<button class=\"btn\" type=\"submit\">Go</button></form>";

// This text makes promises to the user about history, restoring tabs and cookies; a change to how
// private tabs treat these needs a change here too.
constexpr std::string_view kPrivateNote =
    "<div class=\"private-note\"><b>Private tab.</b> Pages and QEV sites you open here aren't saved to "
    "history, "
    "and this tab isn't restored next time. Cookies and site data are forgotten when it closes. The sites "
    "you "
    "visit, your network and your Arko organization can still see your activity.</div>";

constexpr std::string_view kTips =
    "<p class=\"tip\">A single word like <code>omberly</code> opens that QEV site \u00b7 "
    "<code>news.example</code> "
    "tries <b>QEV first</b> \u00b7 <kbd>Ctrl</kbd>+<kbd>L</kbd> address bar \u00b7 "
    "<kbd>Ctrl</kbd>+<kbd>/</kbd> "
    "all shortcuts</p>";

}  // namespace

// The address is written in two forms. Inside onclick and onkeydown it is a script string within
// an HTML attribute, so it needs the quoting for both; in data-url it is a plain attribute value
// and takes HTML escaping alone. The key handler repeats the click for Enter, as a div does not do
// so by itself.
std::string render_newtab_tile(std::string_view url, std::string_view label, std::string_view badge) {
  const std::string literal = quote_js_attr_string(url);
  std::string tile = "<div class=\"tile\" tabindex=\"0\" onclick=\"openUrl(" + literal +
                     ")\" onkeydown=\"if(event.key==='Enter')openUrl(" + literal +
                     ")\"><span class=\"fav-slot\" data-url=\"" + escape_html(url) +
                     "\"></span><div style=\"min-width:0\">";
  if (!badge.empty()) tile += "<div class=\"k\">" + escape_html(badge) + "</div>";
  tile += "<div class=\"t\">" + escape_html(label) + "</div></div></div>";
  return tile;
}

std::string render_qev_site_tile(std::string_view url, std::string_view label) {
  return render_newtab_tile(url, label, "QEV");
}

std::string render_newtab_section(std::string_view heading, std::span<const std::string> tiles) {
  if (tiles.empty()) return {};
  std::string section =
      "<div class=\"section-label\">" + escape_html(heading) + "</div><div class=\"tiles\">";
  for (const std::string& tile : tiles) section += tile;
  return section + "</div>";
}

std::vector<std::string> collect_bookmark_tiles(std::span<const Bookmark> bookmarks, std::size_t limit) {
  std::vector<std::string> tiles;
  // The count passed to first() must not exceed the span's size, so a limit of 8 with 3 bookmarks
  // asks for 3.
  for (const Bookmark& bookmark : bookmarks.first(std::min(limit, bookmarks.size()))) {
    // Trimming serves only this test. A title with visible text is shown as stored, spaces
    // included.
    const bool titled = !trim_unicode_whitespace(bookmark.title).empty();
    tiles.push_back(render_newtab_tile(bookmark.url, titled ? bookmark.title : bookmark.url,
                                       bookmark.url.starts_with("qev://") ? "QEV" : ""));
  }
  return tiles;
}

std::vector<std::string> collect_recent_qev_tiles(std::span<const Visit> visits, std::size_t limit) {
  std::vector<std::string> tiles;
  // The set holds views into the visits' own strings, which stay alive for the whole call, so no
  // address is copied.
  std::unordered_set<std::string_view> taken;
  for (const Visit& visit : visits) {
    // Tested before a tile is added, so a limit of 0 gives none.
    if (tiles.size() >= limit) break;
    if (!visit.url.starts_with("qev://") || !taken.insert(visit.url).second) continue;
    tiles.push_back(render_qev_site_tile(visit.url, tile_label_for(visit.url)));
  }
  return tiles;
}

std::string render_newtab_page(const Storage& storage, bool is_private) {
  const std::string featured[] = {render_qev_site_tile("qev://" + std::string(kProductHost), "Velmorin")};
  const auto bookmarks = list_bookmarks(storage);
  const auto visits = list_recent_visits(storage, kNewtabVisitsScanned);
  const std::vector<std::string> bookmark_tiles =
      bookmarks ? collect_bookmark_tiles(*bookmarks, kNewtabBookmarkTiles) : std::vector<std::string>{};
  const std::vector<std::string> recent_tiles =
      visits ? collect_recent_qev_tiles(*visits, kNewtabRecentTiles) : std::vector<std::string>{};

  std::string body = "<div class=\"nt\"><div class=\"logo\">";
  body += kLogo;
  body += "<span class=\"word\">Velmorin</span></div>";
  body += kAddressForm;
  if (is_private) body += kPrivateNote;
  body += kTips;
  body += render_newtab_section("Featured", featured);
  body += render_newtab_section("Bookmarks", bookmark_tiles);
  body += render_newtab_section("Recent QEV sites", recent_tiles);
  body += "</div>";
  // A private tab carries both classes, so styles for "newtab" apply to it as well.
  return is_private ? render_page_shell("Private tab", "newtab private", body)
                    : render_page_shell("New tab", "newtab", body);
}

}  // namespace velmorin
