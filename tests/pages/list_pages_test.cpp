// The history, bookmarks and audit pages: rows from real data handed to the
// page script as data, never as markup.

#include "pages/list_pages.h"

#include <gtest/gtest.h>

#include "page_html.h"
#include "pages/audit_page.h"
#include "storage/store_fixture.h"

namespace velmorin {
namespace {

using nlohmann::json;

class ListPagesTest : public StoreTest {};

TEST_F(ListPagesTest, HistoryCarriesTheNewestThousandVisitsNewestFirst) {
  // Visit i gets the time 1700000000 + i, so the highest number is the newest. With 1005 visits
  // and room for 1000, the five oldest must fall out.
  exec_sql(
      store(),
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1005) "
      "INSERT INTO visits (url, title, visited_at) SELECT 'https://site' || i || '.example/', 'Page ' || i, "
      "1700000000 + i FROM n");
  const json data = page_data_of(render_history_page(store()));
  ASSERT_TRUE(data.is_object());
  EXPECT_EQ(data["kind"], "history");
  ASSERT_EQ(data["items"].size(), 1000u);
  // Comparing the whole object also fails on an extra or missing field. The outer parentheses keep
  // the macro from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(
      data["items"][0],
      (json{{"id", 1005}, {"url", "https://site1005.example/"}, {"title", "Page 1005"}, {"ts", 1700001005}}));
  // The last row is 1005 - 999 = 6, so visits 1 to 5 were cut and not the newest ones.
  EXPECT_EQ(data["items"][999]["url"], "https://site6.example/");
  EXPECT_TRUE(
      contains(render_history_page(store()), "onclick=\"arm(this,'clear-history')\">Clear history</button>"));
}

TEST_F(ListPagesTest, EmptyPagesShowTheirEmptyTextAndNoClearButton) {
  const std::string history = render_history_page(store());
  EXPECT_EQ(page_data_of(history),
            (json{{"kind", "history"},
                  {"items", json::array()},
                  {"empty", "No history yet. Pages and QEV sites you open show up here."}}));
  EXPECT_FALSE(contains(history, "Clear history</button>"));
  EXPECT_TRUE(contains(history, "placeholder=\"Search history  ( / )\""));

  const std::string bookmarks = render_bookmarks_page(store());
  EXPECT_EQ(page_data_of(bookmarks)["empty"],
            "No bookmarks yet. Press Ctrl+D or click the star to bookmark a page.");
  EXPECT_TRUE(contains(bookmarks, "<title>Bookmarks</title>"));
  EXPECT_FALSE(contains(bookmarks, "<button"));
}

TEST_F(ListPagesTest, AFailingStoreGivesAnEmptyList) {
  // Without their tables both reads fail, and the pages must still render with an empty array in
  // their data.
  exec_sql(store(), "DROP TABLE visits; DROP TABLE bookmarks;");
  EXPECT_EQ(page_data_of(render_history_page(store()))["items"], json::array());
  EXPECT_EQ(page_data_of(render_bookmarks_page(store()))["items"], json::array());
}

TEST_F(ListPagesTest, HostileTitlesAndAddressesStayDataInEveryList) {
  ASSERT_TRUE(record_visit(store(), kHostileUrl, kHostileTitle));
  ASSERT_TRUE(record_visit(store(), "https://untitled.example/", ""));
  // Gives the two visits distinct times in the order they were recorded. The untitled one is then
  // the newest and sits at index 0, with the hostile one at index 1.
  exec_sql(store(), "UPDATE visits SET visited_at = id");
  ASSERT_TRUE(add_bookmark(store(), kHostileUrl, kHostileTitle));
  const AuditEntry entry{1'700'000'000, "<b>qev</b>", std::string(kHostileTitle) + std::string(kHostileUrl)};

  const std::string pages[] = {render_history_page(store()), render_bookmarks_page(store()),
                               render_audit_page(std::span(&entry, 1), 1'700'000'000)};
  for (const std::string& html : pages) {
    SCOPED_TRACE(html.substr(0, 200));
    // Only the page's own two scripts end; no row text opens an element.
    EXPECT_EQ(count_of(html, "</script>"), 2u);
    EXPECT_FALSE(contains(html, "<img"));
    // The page has scripts of its own, so the search is for the hostile script's opening and not
    // for any script tag.
    EXPECT_FALSE(contains(html, "<script>alert"));
  }
  const json history = page_data_of(pages[0]);
  ASSERT_EQ(history["items"].size(), 2u);
  // Parsing the page data gives back the exact original strings, so the escaping that keeps them
  // out of the markup loses nothing.
  EXPECT_EQ(history["items"][1]["title"], kHostileTitle);
  EXPECT_EQ(history["items"][1]["url"], kHostileUrl);
  EXPECT_EQ(history["items"][0]["title"], "");  // the page shows the address instead
  // The explicit array call makes this a list holding one object; bare nested braces could be read
  // as a different JSON shape.
  EXPECT_EQ(page_data_of(pages[1])["items"],
            (json::array({{{"url", kHostileUrl}, {"title", kHostileTitle}}})));
  // The entry's detail travels under the key "title", while its time and kind keep their names.
  EXPECT_EQ(page_data_of(pages[2])["items"][0],
            (json{{"ts", entry.ts}, {"kind", entry.kind}, {"title", entry.detail}}));
}

TEST(AuditPage, CountsTheLastSevenDaysByKindAndListsEveryEntry) {
  constexpr std::int64_t now = 1'800'000'000;
  // Seven days of 86,400 seconds each.
  constexpr std::int64_t week = 604'800;
  // The week includes its far edge: an entry exactly 604,800 seconds old counts and one a second
  // older does not, which leaves two of the three "qev" entries.
  const std::vector<AuditEntry> entries = {
      {now - 10, "qev", "asked a site"},
      {now - week, "qev", "exactly a week ago"},
      {now - week - 1, "qev", "a second too old"},
      {now - 5, "consent", "rejected a banner"},
      {now - 5, "sync", "listed but counted nowhere"},
      {now - 5, "probe", "checked a host"},
      {now - 5, "probe", "checked another"},
      {now - 5, "lists", "downloaded a list"},
  };
  const std::string html = render_audit_page(entries, now);
  // Each chip counts one kind: "qev" gives 2, "probe" gives 2 as QEV-first checks, "lists" gives 1
  // and "consent" gives 1. Arko shows 0 because no entry here belongs to it, and the "sync" entry
  // adds to no chip.
  EXPECT_TRUE(contains(html,
                       "<div class=\"chips\"><span class=\"achip\">This week <b>2</b> QEV</span>"
                       "<span class=\"achip\"><b>2</b> QEV-first checks</span>"
                       "<span class=\"achip\"><b>0</b> Arko</span>"
                       "<span class=\"achip\"><b>1</b> Tracker list</span>"
                       "<span class=\"achip\"><b>1</b> Cookie banners rejected</span></div>"))
      << html;
  // The week limits the counts only; all eight entries are listed, with the one that is too old
  // and the "sync" one among them.
  EXPECT_EQ(page_data_of(html)["items"].size(), entries.size());
  EXPECT_TRUE(contains(html, "onclick=\"arm(this,'clear-audit')\">Clear log</button>"));
  EXPECT_TRUE(contains(html, "<title>What Velmorin sent</title>"));
}

TEST(AuditPage, AnEmptyLogHasNoButtonAndZeroCounts) {
  const std::string html = render_audit_page({}, 1'800'000'000);
  EXPECT_FALSE(contains(html, "Clear log"));
  // All five chips stay on the page when the log is empty, each showing zero.
  EXPECT_EQ(count_of(html, "<b>0</b>"), 5u);
  EXPECT_EQ(page_data_of(html)["empty"],
            "Nothing yet. Requests the browser makes on its own will show up here.");
}

}  // namespace
}  // namespace velmorin
