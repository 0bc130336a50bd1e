// The version page and its release notes.

#include "pages/version_page.h"

#include <gtest/gtest.h>

#include "page_html.h"
#include "pages/release_notes.h"

namespace velmorin {
namespace {

std::string body_of(std::string_view notes) {
  const auto releases = parse_release_notes(notes);
  return releases.empty() ? "<no release>" : render_release_body(releases.front());
}

TEST(ReleaseNotes, ReleaseLinesGiveVersionAndDate) {
  const auto releases =
      parse_release_notes("# Title\nintro\n## [1.2.3] - 2025-01-31\n- a\n## [1.2.2]\n## 1.2.1\n## [ 1.0 \n");
  ASSERT_EQ(releases.size(), 3u);
  EXPECT_EQ(releases[0].version, "1.2.3");
  EXPECT_EQ(releases[0].date, "2025-01-31");
  EXPECT_EQ(releases[0].lines, (std::vector<std::string_view>{"- a"}));
  EXPECT_EQ(releases[1].version, "1.2.2");
  EXPECT_EQ(releases[1].date, "");
  EXPECT_EQ(releases[1].lines, (std::vector<std::string_view>{"## 1.2.1"}));  // not a release line
  EXPECT_EQ(releases[2].version, "1.0");
  EXPECT_TRUE(parse_release_notes("# Title\nno releases here\n").empty());
}

TEST(ReleaseNotes, BodiesRenderHeadingsListsContinuationsAndParagraphs) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"## [1]\n### Added\n- one\n  more\n- two",
       "<h4 class=\"cat\">Added</h4><ul><li>one more</li><li>two</li></ul>"},
      {"## [1]\n- one\n\tmore", "<ul><li>one</li></ul><p>more</p>"},
      {"## [1]\n- one\n  - two", "<ul><li>one</li><li>two</li></ul>"},
      {"## [1]\n###\ntext", "<p>###</p><p>text</p>"},
      {"## [1]\n- a <b> **bold** `x<y`",
       "<ul><li>a &lt;b&gt; <strong>bold</strong> <code>x&lt;y</code></li></ul>"},
      {"## [1]\n\n  \npara", "<p>para</p>"},
  };
  for (const auto& [notes, html] : cases) EXPECT_EQ(body_of(notes), html) << notes;
}

TEST(VersionPage, ShowsTheFactsTheNewestReleaseTwiceAndEveryRelease) {
  const std::string html = render_version_page_with_notes(
      "# Notes\n## [2.0] - 2026-01-02\n- new <thing>\n## [1.0] - 2025-01-01\nfirst\n");
  EXPECT_TRUE(contains(html, "<title>About Velmorin</title>"));
  EXPECT_TRUE(contains(html, "0.14.0"));
  EXPECT_TRUE(contains(html, "go('https://velmorin.org/terms#license')"));
  EXPECT_TRUE(contains(html,
                       "<h2 class=\"section\">What's new in 2.0</h2><div class=\"release latest\">"
                       "<ul><li>new &lt;thing&gt;</li></ul></div>"));
  EXPECT_EQ(count_of(html, "<li>new &lt;thing&gt;</li>"), 2u);
  EXPECT_TRUE(contains(html,
                       "<div class=\"release\"><div class=\"rel-head\"><span class=\"rel-ver\">1.0</span>"
                       "<span class=\"rel-date\">2025-01-01</span></div><p>first</p></div>"));

  const std::string bare = render_version_page_with_notes("just a preamble");
  EXPECT_FALSE(contains(bare, "What's new"));
  EXPECT_FALSE(contains(bare, "class=\"release"));
}

TEST(VersionPage, TheShippedNotesStartWithTheRunningVersion) {
  const auto releases = parse_release_notes(shipped_release_notes());
  ASSERT_FALSE(releases.empty());
  EXPECT_EQ(releases.front().version, "0.14.0");
  EXPECT_EQ(releases.size(), 22u);
  EXPECT_TRUE(contains(render_version_page(), "What's new in 0.14.0"));
}

}  // namespace
}  // namespace velmorin
