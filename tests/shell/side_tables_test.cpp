// The UI thread's side tables and the short site labels.

#include "shell/core/side_tables.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

using Urls = std::vector<std::string>;

TEST(ClosedWindow, ReopensWholeOnlyWhileItsTabsAreTheNewestClosed) {
  ShellSideTables tables;
  Urls closed_tabs{"https://old.example/", "https://a.example/", "https://b.example/", "https://c.example/"};
  EXPECT_EQ(
      remember_closed_window_urls(tables, {"https://a.example/", "https://b.example/", "https://c.example/"}),
      3u);
  auto taken = take_closed_window_urls(tables, closed_tabs);
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, (Urls{"https://a.example/", "https://b.example/", "https://c.example/"}));
  EXPECT_EQ(closed_tabs, Urls{"https://old.example/"});
  EXPECT_FALSE(take_closed_window_urls(tables, closed_tabs));  // taken once only

  // A single tab closed after the window: the window can no longer come back whole.
  closed_tabs = {"https://a.example/", "https://b.example/", "https://single.example/"};
  remember_closed_window_urls(tables, {"https://a.example/", "https://b.example/"});
  EXPECT_FALSE(take_closed_window_urls(tables, closed_tabs));
  EXPECT_TRUE(tables.closed_window_urls.empty());
  EXPECT_EQ(closed_tabs.size(), 3u);

  remember_closed_window_urls(tables, {"https://a.example/", "https://b.example/"});
  Urls too_short{"https://b.example/"};
  EXPECT_FALSE(take_closed_window_urls(tables, too_short));
}

TEST(PermissionQueue, ReportsTheFirstRequestAndHandsOutTheQueueInOrder) {
  ShellSideTables tables;
  EXPECT_TRUE(queue_permission_request(
      tables, PermissionRequest{"https://a.example", {WebPermissionKind::Camera}, 1}, 3));
  EXPECT_FALSE(queue_permission_request(tables, PermissionRequest{"https://b.example", {}, 2}, 4));
  auto taken = take_permission_requests(tables);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].first.request_id, 1u);
  EXPECT_EQ(taken[0].second, 3u);
  EXPECT_EQ(taken[1].first.origin, "https://b.example");
  EXPECT_TRUE(take_permission_requests(tables).empty());
  EXPECT_TRUE(queue_permission_request(tables, PermissionRequest{}, 5));
}

TEST(SessionText, StoresOnlyAChangedText) {
  ShellSideTables tables;
  EXPECT_FALSE(update_saved_session_text(tables, ""));
  EXPECT_TRUE(update_saved_session_text(tables, "{\"urls\":[]}"));
  EXPECT_FALSE(update_saved_session_text(tables, "{\"urls\":[]}"));
  EXPECT_TRUE(update_saved_session_text(tables, "{\"urls\":[\"x\"]}"));
}

TEST(BlockedPopups, KeepsFiveDistinctOpenableAddressesNewestLast) {
  Urls list;
  for (int i = 0; i < 5; ++i) remember_blocked_popup(list, "https://same.example/");
  EXPECT_EQ(list, Urls{"https://same.example/"});

  list.clear();
  EXPECT_TRUE(remember_blocked_popup(list, "https://a.example/"));
  EXPECT_TRUE(remember_blocked_popup(list, "https://b.example/"));
  EXPECT_TRUE(remember_blocked_popup(list, "  https://a.example/ \n"));
  EXPECT_EQ(list, (Urls{"https://b.example/", "https://a.example/"}));

  list.clear();
  for (int i = 1; i <= 6; ++i) remember_blocked_popup(list, "https://p" + std::to_string(i) + ".example/");
  EXPECT_EQ(list.size(), 5u);
  EXPECT_EQ(list.front(), "https://p2.example/");
  EXPECT_EQ(list.back(), "https://p6.example/");

  list.clear();
  for (const char* refused : {"blob:https://a.example/1", "file:///etc/passwd", "data:text/html,x",
                              "mailto:a@b", "javascript:alert(1)", ""})
    EXPECT_FALSE(remember_blocked_popup(list, refused)) << refused;
  EXPECT_TRUE(remember_blocked_popup(list, "HTTP://Upper.example/"));
  EXPECT_TRUE(remember_blocked_popup(list, "qev://weather"));
  EXPECT_FALSE(remember_blocked_popup(list, "https://long.example/" + std::string(2048, 'x')));
  EXPECT_TRUE(remember_blocked_popup(list, "https://x.example/" + std::string(2048 - 18, 'x')));
}

TEST(SiteLabels, Authority) {
  EXPECT_EQ(extract_url_authority("https://User@Example.org:8443/path?q#f"), "User@Example.org:8443");
  EXPECT_EQ(extract_url_authority("https://example.org"), "example.org");
  EXPECT_EQ(extract_url_authority("about:blank"), "This page");
  EXPECT_EQ(extract_url_authority("file:///etc/hosts"), "This page");
}

// The menu label counts characters, not bytes, and keeps path, query and
// fragment while they fit. Only they are cut on the right: a host that does
// not fit loses its left, never the end that names the site.
TEST(SiteLabels, MenuLabelIsTheAddressWithoutItsSchemeIn60Characters) {
  const std::string sixty(60, 'a');
  const std::string accents = "\u00e9" + std::string(58, 'b');  // 59 characters, 60 bytes
  const std::string lure = "www.bank.example.com.secure-login.verify-account-session-0123456789.evil.test";
  const std::pair<std::string, std::string> cases[] = {
      {"https://" + sixty, sixty},
      {"https://a.example/" + std::string(50, 'p'), "a.example/" + std::string(50, 'p')},
      {"https://a.example/" + std::string(51, 'p'), "a.example/" + std::string(49, 'p') + "\u2026"},
      {"http://x.example/" + accents, "x.example/\u00e9" + std::string(48, 'b') + "\u2026"},
      {"https://docs.example/a?q=1#f", "docs.example/a?q=1#f"},
      // A host of 59 characters stays whole; the path gives way.
      {"https://" + std::string(49, 'h') + ".bank.test/login", std::string(49, 'h') + ".bank.test\u2026"},
      // A host of exactly 60 has no room left for the ellipsis: it loses its
      // left, not the end that names the site.
      {"https://" + std::string(50, 'h') + ".bank.test/login", "\u2026bank.test"},
      // Longer hosts keep whole labels from the right, the port too.
      {"http://" + lure + "/login", "\u2026secure-login.verify-account-session-0123456789.evil.test"},
      {"http://" + lure + ":8443/login?next=%2F", "\u2026verify-account-session-0123456789.evil.test:8443"},
      {"https://" + lure, "\u2026secure-login.verify-account-session-0123456789.evil.test"},
      // A site too long to keep whole keeps its own end, never only its
      // top labels.
      {"https://" + sixty + "z", "\u2026" + std::string(58, 'a') + "z"},
      {"https://" + std::string(70, 'a') + "\u00e9.test/x", "\u2026" + std::string(53, 'a') + "\u00e9.test"},
      {"https://www." + std::string(60, 'a') + ".co.uk/", "\u2026" + std::string(53, 'a') + ".co.uk"},
      {"qev://weather", "weather"},
      {"about:blank", "about:blank"},
      {"about:" + sixty, "about:" + std::string(53, 'a') + "\u2026"},
  };
  for (const auto& [url, label] : cases) EXPECT_EQ(shorten_site_label(url), label) << url;
}

}  // namespace
}  // namespace velmorin
