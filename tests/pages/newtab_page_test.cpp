// The new-tab page: tiles from the store's bookmarks and QEV visits.

#include "pages/newtab_page.h"

#include <gtest/gtest.h>

#include <regex>

#include "base/escape.h"
#include "page_html.h"
#include "storage/store_fixture.h"

namespace velmorin {
namespace {

// Each tile's label, in page order.
std::vector<std::string> tile_labels(const std::string& html) {
  std::vector<std::string> labels;
  // A title only counts when it is the last text in its tile, with three closing tags straight
  // after it. The group stops at the first "<", which works because titles reach the page escaped.
  const std::regex label("<div class=\"t\">([^<]*)</div></div></div>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), label); it != std::sregex_iterator(); ++it)
    labels.push_back((*it)[1]);
  return labels;
}

class NewtabPageTest : public StoreTest {};

TEST_F(NewtabPageTest, AnEmptyStoreShowsOnlyTheFeaturedSite) {
  const std::string html = render_newtab_page(store(), false);
  EXPECT_EQ(tile_labels(html), std::vector<std::string>{"Velmorin"});
  EXPECT_EQ(count_of(html, "class=\"section-label\""), 1u);
  EXPECT_TRUE(contains(html, "openUrl('qev://velmorin.org')"));
  EXPECT_TRUE(contains(html, "<title>New tab</title>"));
  EXPECT_TRUE(contains(html, "<body class=\"newtab\">"));
  EXPECT_FALSE(contains(html, "<div class=\"private-note\">"));
}

TEST_F(NewtabPageTest, BookmarksAndRecentQevSitesMakeTilesNewestFirst) {
  for (int i = 1; i <= 10; ++i)
    ASSERT_TRUE(
        add_bookmark(store(), "https://b" + std::to_string(i) + ".example/", "B" + std::to_string(i)));
  // Bookmarks added in one quick loop could share a creation time, so each takes its id as its
  // time. That makes B1 the oldest and B10 the newest.
  exec_sql(store(), "UPDATE bookmarks SET created_at = id");
  // The title holds only spaces, one of them a wide non-ASCII space, and still has to count as
  // blank.
  ASSERT_TRUE(add_bookmark(store(), "qev://blank.example", " \u3000 "));
  // 100 is above the ids 1 to 10, so this bookmark leads the list. With it in front, only B10 to
  // B4 fit in the eight bookmark tiles, and B3 to B1 drop out.
  exec_sql(store(), "UPDATE bookmarks SET created_at = 100 WHERE url = 'qev://blank.example'");
  // Ten visits to one site must give one tile. Their times, 1000 to 1009, put it between the
  // visits at 3000 and 900, and the web visit at 2000 gives no tile because it is not a QEV
  // address.
  for (int i = 0; i < 10; ++i) insert_visit_at("qev://often.example", 1000 + i);
  insert_visit_at("https://web.example/", 2000);
  insert_visit_at("qev://www.latest.example", 3000);
  insert_visit_at("qev://www.abc", 900);  // "abc" alone is too short to lose its "www."

  const std::string html = render_newtab_page(store(), false);
  EXPECT_EQ(tile_labels(html),
            (std::vector<std::string>{"Velmorin", "qev://blank.example", "B10", "B9", "B8", "B7", "B6", "B5",
                                      "B4", "latest.example", "often.example", "www.abc"}));
  // A blank-titled QEV bookmark is labelled by its address and badged.
  EXPECT_TRUE(contains(html, "<div class=\"k\">QEV</div><div class=\"t\">qev://blank.example</div>"));
  EXPECT_TRUE(contains(html, "<div style=\"min-width:0\"><div class=\"t\">B10</div>"));
  // Bookmarks and recent sites add two section labels to the single one an empty store shows.
  EXPECT_EQ(count_of(html, "class=\"section-label\""), 3u);
}

TEST_F(NewtabPageTest, RecentTilesStopAtSixDistinctSites) {
  // The times rise with the number, so s8 is the newest site and s0 the oldest.
  for (int i = 0; i < 9; ++i) insert_visit_at("qev://s" + std::to_string(i) + ".example", 100 + i);
  std::vector<Visit> visits;
  auto listed = list_recent_visits(store(), 400);
  // The result is dereferenced below, so a failed read has to stop the test here.
  ASSERT_TRUE(listed);
  EXPECT_EQ(collect_recent_qev_tiles(*listed, kNewtabRecentTiles).size(), 6u);
  // Newest first, six tiles run s8, s7, s6, s5, s4, s3, so the last one is s3.
  EXPECT_EQ(tile_labels(collect_recent_qev_tiles(*listed, 6).back()), std::vector<std::string>{"s3.example"});
}

TEST_F(NewtabPageTest, APrivateTabCarriesTheNoteBetweenFormAndTips) {
  const std::string html = render_newtab_page(store(), true);
  EXPECT_TRUE(contains(html, "<title>Private tab</title>"));
  EXPECT_TRUE(contains(html, "<body class=\"newtab private\">"));
  const auto form = html.find("</form>");
  const auto note = html.find("<div class=\"private-note\"><b>Private tab.</b>");
  const auto tips = html.find("<p class=\"tip\">");
  // A missing note would give npos, the largest position, and fail the next comparison.
  EXPECT_LT(form, note);
  EXPECT_LT(note, tips);
}

TEST_F(NewtabPageTest, HostileBookmarksStayTextInTheTiles) {
  ASSERT_TRUE(add_bookmark(store(), kHostileUrl, kHostileTitle));
  const std::string tile = render_newtab_tile(kHostileUrl, kHostileTitle, "");
  EXPECT_TRUE(contains(
      tile,
      "data-url=\"https://evil.example/?a=&quot;&gt;&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;\""));
  EXPECT_TRUE(contains(
      tile, "<div class=\"t\">&lt;/script&gt;&lt;img src=x onerror=alert(1)&gt;&quot;&#39;&amp;</div>"));
  EXPECT_TRUE(contains(tile, "onclick=\"openUrl(" + quote_js_attr_string(kHostileUrl) + ")\""));
  const std::string html = render_newtab_page(store(), false);
  // The tile checked on its own above must appear unchanged in the full page, so the escaping
  // checks hold for both.
  EXPECT_TRUE(contains(html, tile));
  EXPECT_FALSE(contains(html, "<img"));
  // The search includes "alert" because the page has a script element of its own.
  EXPECT_FALSE(contains(html, "<script>alert"));
}

}  // namespace
}  // namespace velmorin
