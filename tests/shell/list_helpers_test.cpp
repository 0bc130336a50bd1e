// The window and tab list helpers, the query pairs and the kept sync entries.

#include "shell/core/list_helpers.h"

#include <nlohmann/json.hpp>

#include "shell_fixture.h"

namespace velmorin {
namespace {

// Sets just the fields the list helpers are tested on; the others keep the defaults of Tab.
Tab tab_with(std::uint32_t id, std::string url, bool is_private = false) {
  Tab tab;
  tab.id = id;
  tab.url = std::move(url);
  tab.is_private = is_private;
  return tab;
}

class ListHelpersTest : public ShellTest {};

TEST_F(ListHelpersTest, WindowsAreListedCurrentFirstAndPrivateOnesLeftOut) {
  start();
  post(user_event::OpenWindow{std::nullopt, false});
  post(user_event::OpenWindow{std::nullopt, false});
  // start() made window 1 and each OpenWindow becomes the current one, so window 4 now sits in
  // s.window and 1, 2, 3 in s.windows.
  post(user_event::OpenWindow{std::nullopt, true});  // current, private
  ShellState& s = state();
  EXPECT_EQ(collect_window_ids(&s.window, s.windows), (std::vector<std::uint32_t>{4, 1, 2, 3}));
  EXPECT_EQ(collect_window_ids(nullptr, s.windows), (std::vector<std::uint32_t>{1, 2, 3}));
  const auto public_windows = collect_public_windows(&s.window, s.windows);
  ASSERT_EQ(public_windows.size(), 3u);
  EXPECT_EQ(public_windows[0]->id, 1u);
  EXPECT_EQ(public_windows[2]->id, 3u);

  // Makes a public window current, then marks it private and removes the others, so the only
  // window left is one that must be skipped.
  ASSERT_TRUE(make_window_current(s, 1));
  s.window.is_private = true;
  s.windows.clear();
  EXPECT_TRUE(collect_public_windows(&s.window, s.windows).empty());
}

TEST_F(ListHelpersTest, SessionTabsSkipPrivateEmptyNewTabAndSignInTabs) {
  start();
  std::vector<Tab> tabs;
  tabs.push_back(tab_with(1, "about:newtab"));
  tabs.push_back(tab_with(2, "https://private.example/", true));
  tabs.push_back(tab_with(3, ""));
  tabs.push_back(tab_with(4, "https://signin.example/"));
  // The sign-in tab is recognised by its id, not its address; tab 4 would otherwise be kept.
  state().sign_in_tab = 4;
  EXPECT_TRUE(collect_session_tabs(tabs, state()).empty());
  EXPECT_TRUE(collect_sync_tab_urls(tabs, state()).empty());

  // The new tab page is matched exactly: a fragment or a different case makes it an ordinary
  // address that is kept.
  tabs.push_back(tab_with(5, "about:newtab#x"));
  tabs.push_back(tab_with(6, "About:newtab"));
  tabs.push_back(tab_with(7, "https://kept.example/"));
  const auto kept = collect_session_tabs(tabs, state());
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0]->id, 5u);
  const std::vector<std::string> urls{"about:newtab#x", "About:newtab", "https://kept.example/"};
  EXPECT_EQ(collect_tab_urls(kept), urls);
  EXPECT_EQ(collect_sync_tab_urls(tabs, state()), urls);
  // With no sign-in tab recorded, tab 4 counts again: 4, 5, 6 and 7 make four addresses.
  state().sign_in_tab.reset();
  EXPECT_EQ(collect_sync_tab_urls(tabs, state()).size(), 4u);
}

TEST(QueryPairs, DecodesEachPairAndSkipsEmptyPieces) {
  // Each call cuts one pair off the front of rest. The gap in "&&" and the end after the last "&"
  // give no pair, "flag" has an empty value, malformed escapes such as %zz stay as typed, and the
  // invalid UTF-8 byte %FF becomes U+FFFD.
  std::string_view rest = "code=a%2Fb&&state=x+y&flag&bad=%zz%4&utf=%FF&";
  std::vector<std::pair<std::string, std::string>> pairs;
  while (auto pair = next_decoded_query_pair(rest)) pairs.push_back(*pair);
  EXPECT_EQ(pairs,
            (std::vector<std::pair<std::string, std::string>>{
                {"code", "a/b"}, {"state", "x y"}, {"flag", ""}, {"bad", "%zz%4"}, {"utf", "\ufffd"}}));
  EXPECT_TRUE(rest.empty());
  std::string_view nothing;
  EXPECT_FALSE(next_decoded_query_pair(nothing));
}

TEST(KeptSyncEntries, KeepsForcedNewAndChangedEntriesInKeyOrder) {
  // The text starts with "z", but nlohmann::json keeps object keys sorted, which is where the
  // expected order comes from.
  const auto map = nlohmann::json::parse(R"({"z":1,"a":1,"b":[1,2],"c":{"x":1},"d":"same","e":2})");
  const auto forced = nlohmann::json::parse(R"({"d":true})");
  // nlohmann's own == treats 1 and 1.0 as equal, so a plain comparison would drop "a" here. "z" is
  // missing from base, which is what makes it new.
  const auto base = nlohmann::json::parse(R"({"a":1.0,"b":[1,2],"c":{"x":2},"d":"same","e":2})");
  // The cursor belongs to the caller: it starts at 0 and must be passed on unchanged, since each
  // call resumes the search from it.
  std::size_t position = 0;
  std::vector<std::string> keys;
  while (auto entry = next_kept_sync_entry(map, forced, base, position)) {
    keys.push_back(entry->first);
    EXPECT_EQ(entry->second, map.at(entry->first));
  }
  // a: 1 and 1.0 are different kinds; b: equal; c: changed; d: forced; e: equal; z: new.
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "c", "d", "z"}));
}

}  // namespace
}  // namespace velmorin
