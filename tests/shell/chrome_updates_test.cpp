// What the shell tells the chrome: the tab list, titles, the toolbar state.

#include "shell/window/chrome_updates.h"

#include <algorithm>
#include <cmath>

#include "shell/tabs/tabs.h"
#include "shell/window/window_layout.h"
#include "shell_fixture.h"
#include "storage/storage.h"

namespace velmorin {
namespace {

Tab tab_with(std::uint32_t id, std::string url, std::optional<std::string> title = std::nullopt) {
  Tab tab;
  tab.id = id;
  tab.url = std::move(url);
  tab.title = std::move(title);
  return tab;
}

TEST(TabListJson, WritesEveryKeyInAlphabeticalOrder) {
  std::vector<Tab> tabs;
  tabs.push_back(tab_with(3, "https://www.example.org/a?b", "Say \"hi\"\nthere"));
  tabs.back().loading = true;
  tabs.back().audible = true;
  tabs.push_back(tab_with(4, "about:newtab"));
  tabs.back().is_private = true;
  tabs.back().pinned = true;
  tabs.back().muted = true;
  tabs.push_back(tab_with(5, "qev://weather.example/", "Weather"));
  tabs.push_back(tab_with(6, "http://localhost:8000/"));
  EXPECT_EQ(build_tab_list_json(tabs),
            "[{\"audio\":true,\"icon\":\"https://www.example.org/favicon.ico\",\"id\":3,\"internal\":false,"
            "\"loading\":true,\"muted\":false,\"pinned\":false,\"private\":false,\"qev\":false,"
            "\"title\":\"Say \\\"hi\\\"\\nthere\"},"
            "{\"audio\":false,\"icon\":\"\",\"id\":4,\"internal\":true,\"loading\":false,\"muted\":true,"
            "\"pinned\":true,\"private\":true,\"qev\":false,\"title\":\"New tab\"},"
            "{\"audio\":false,\"icon\":\"https://weather.example/favicon.ico\",\"id\":5,\"internal\":false,"
            "\"loading\":false,\"muted\":false,\"pinned\":false,\"private\":false,\"qev\":true,\"title\":"
            "\"Weather\"},"
            "{\"audio\":false,\"icon\":\"\",\"id\":6,\"internal\":false,\"loading\":false,\"muted\":false,"
            "\"pinned\":false,\"private\":false,\"qev\":false,\"title\":\"localhost:8000\"}]");
  EXPECT_EQ(build_tab_list_json({}), "[]");
}

// A tab whose load of the shell's is under way is named in the strip, with
// the icon and the kind of its page, by the document on screen; a tab that
// has shown none yet by the load it waits for.
TEST(TabListJson, NamesTheDocumentOnScreenNotALoadUnderWay) {
  std::vector<Tab> tabs;
  tabs.push_back(tab_with(1, "about:settings"));
  tabs.back().shown.url = "https://docs.example/a";
  tabs.back().shown.title = "Docs";
  tabs.push_back(tab_with(2, "https://typed.example/"));
  tabs.back().shown.url = "qev://weather.example/";
  tabs.back().shown.title = "Weather";
  tabs.push_back(tab_with(3, "https://restored.example/"));
  for (Tab& tab : tabs) {
    tab.shown.load_serial = tab.id == 3 ? 0 : 1;
    tab.load_serial = 2;
  }
  EXPECT_EQ(build_tab_list_json(tabs),
            "[{\"audio\":false,\"icon\":\"https://docs.example/favicon.ico\",\"id\":1,\"internal\":false,"
            "\"loading\":false,\"muted\":false,\"pinned\":false,\"private\":false,\"qev\":false,\"title\":"
            "\"Docs\"},"
            "{\"audio\":false,\"icon\":\"https://weather.example/favicon.ico\",\"id\":2,\"internal\":false,"
            "\"loading\":false,\"muted\":false,\"pinned\":false,\"private\":false,\"qev\":true,\"title\":"
            "\"Weather\"},"
            "{\"audio\":false,\"icon\":\"https://restored.example/favicon.ico\",\"id\":3,\"internal\":false,"
            "\"loading\":false,\"muted\":false,\"pinned\":false,\"private\":false,\"qev\":false,\"title\":"
            "\"restored.example\"}]");
}

TEST(TabDisplayTitle, FallsBackToTheAddressesTitle) {
  const struct {
    Tab tab;
    const char* expected;
  } cases[] = {
      {tab_with(1, "https://docs.example/x", "  Docs  "), "Docs"},
      {tab_with(1, "https://docs.example/x", "   "), "docs.example"},
      {tab_with(1, "https://docs.example/x"), "docs.example"},
      {tab_with(1, "about:history", "Some document title"), "History"},
      {tab_with(1, "about:newtab"), "New tab"},
      {tab_with(1, ""), "New tab"},
      {tab_with(1, "qev://weather/"), "weather"},
      {tab_with(1, "file:///home/u/notes%20today.txt"), "notes today.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(tab_display_title(c.tab), c.expected) << c.tab.url;
}

TEST(WindowTitle, NamesThePageThenTheProduct) {
  EXPECT_EQ(window_title_for("New tab", false), "Velmorin");
  EXPECT_EQ(window_title_for("New tab", true), "Private \u2014 Velmorin");
  EXPECT_EQ(window_title_for("Docs", false), "Docs \u2014 Velmorin");
  EXPECT_EQ(window_title_for("Docs", true), "Private \u2014 Docs \u2014 Velmorin");
}

TEST(ZoomPercent, RoundsHalvesAwayFromZeroAndClamps) {
  EXPECT_EQ(zoom_percent(0.67), 67);
  EXPECT_EQ(zoom_percent(1.25), 125);
  EXPECT_EQ(zoom_percent(1.0), 100);
  EXPECT_EQ(zoom_percent(0.005), 1);
  EXPECT_EQ(zoom_percent(std::nan("")), 0);
  EXPECT_EQ(zoom_percent(1e300), 2147483647);
  EXPECT_EQ(zoom_percent(-1e300), -2147483648LL);
}

class ChromeUpdatesTest : public ShellTest {};

TEST_F(ChromeUpdatesTest, WithoutAnActiveTabOnlyTheStripIsPushed) {
  start();
  state().window.active_tab = 0;
  take_chrome_scripts();
  refresh_chrome_state(state());
  EXPECT_EQ(
      take_chrome_scripts(),
      std::vector<std::string>{"window.__setTabs&&__setTabs(" + build_tab_list_json(state().window.tabs) +
                               ",0);window.__setNav&&__setNav(false,false);window.__setLoading&&__setLoading("
                               "false);"});
}

TEST_F(ChromeUpdatesTest, RefreshSendsTheActiveTabsStateInOrder) {
  start({"https://docs.example/page"});
  commit(1, "https://docs.example/page");
  ASSERT_TRUE(add_bookmark(state().storage, "https://docs.example/page", "Docs"));
  Tab& tab = *find_tab(state().window.tabs, 1);
  tab.zoom = 1.25;
  tab.blocked_popups = {"https://a.example/", "https://b.example/"};
  push_nav_entry(tab.history, {NavEntryKind::Web, "https://first.example/"});
  push_nav_entry(tab.history, {NavEntryKind::Web, "https://docs.example/page"});
  push_nav_entry(tab.history, {NavEntryKind::Web, "https://third.example/"});
  tab.history.index = 1;  // one step back: both buttons on
  state().account = AccountState{{}, "id", "e@example.org", "", {}, "", "", 0, false, {}};
  take_chrome_scripts();
  refresh_chrome_state(state());
  // One script, so that the chrome never paints half of the change.
  const auto scripts = take_chrome_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  const std::string& script = scripts[0];
  std::size_t at = 0;
  for (const std::string_view part :
       {"window.__setTabs&&__setTabs([",
        "window.__setNav&&__setNav(true,true);window.__setLoading&&__setLoading(true);",
        "window.__setUrl&&__setUrl(\"https://docs.example/page\",\"https://docs.example/page\",\"\");",
        "window.__setStar&&__setStar(true);", "window.__setZoom&&__setZoom(125);",
        "window.__setPopups&&__setPopups(2);",
        "window.__setAccount&&__setAccount(true,\"e@example.org\");"}) {
    const std::size_t found = script.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << " not after position " << at << " in " << script;
    at = found + part.size();
  }
  EXPECT_EQ(at, script.size());
  EXPECT_EQ(native_of(state().window).title, "docs.example \u2014 Velmorin");
}

// The window draws the status line over the page; nothing of it reaches the
// page, which could read it.
TEST_F(ChromeUpdatesTest, ToastsAreDrawnByTheWindowOnceThePageIsReadyAndNeverReachThePage) {
  start({"https://docs.example/", "https://other.example/"});
  activate_tab(state(), 1);
  FakeWindow& window = native_of(state().window);
  show_status_toast(state(), "Saved");
  EXPECT_TRUE(window.toasts.empty());
  EXPECT_EQ(find_tab(state().window.tabs, 1)->pending_toasts, (std::vector<std::string>{"Saved"}));
  tab_view(1).post_load("https://docs.example/", true);
  run();
  EXPECT_TRUE(find_tab(state().window.tabs, 1)->pending_toasts.empty());
  EXPECT_EQ(window.toasts, (std::vector<std::string>{"Saved"}));

  show_toast_in_tab(state(), 99, "never");
  show_status_toast(state(), "Again");
  EXPECT_EQ(window.toasts, (std::vector<std::string>{"Saved", "Again"}));
  // A ready tab that is not shown draws nothing over the one that is.
  tab_view(2).post_load("https://other.example/", true);
  run();
  show_toast_in_tab(state(), 2, "hidden");
  EXPECT_EQ(window.toasts.size(), 2u);
  for (const std::uint32_t id : {1u, 2u}) {
    for (const std::string text : {"Saved", "Again", "hidden"}) {
      for (const auto& evaluated : tab_view(id).evaluated)
        EXPECT_EQ(evaluated.script.find(text), std::string::npos) << evaluated.script;
      for (const auto& delivery : tab_view(id).deliveries)
        EXPECT_EQ(delivery.second.find(text), std::string::npos) << delivery.first;
    }
  }

  // The line goes with its page when another tab is shown, and follows the layout.
  const int hidden = window.toast_hide_count;
  activate_tab(state(), 2);
  EXPECT_EQ(window.toast_hide_count, hidden + 1);
  ASSERT_TRUE(window.toast_area);
  EXPECT_EQ(*window.toast_area, compute_window_layout(layout_input_of(state().window)).tab);
}

TEST_F(ChromeUpdatesTest, TheChromeFollowsTitleAddressAndLoading) {
  start({"https://docs.example/"});
  take_chrome_scripts();
  FakeWebView& view = tab_view(1);
  view.post_load("https://docs.example/", false);
  view.post_title("Docs");
  view.post_load("https://docs.example/", true);
  run();
  pass_a_frame();
  const Tab& tab = *find_tab(state().window.tabs, 1);
  EXPECT_FALSE(tab.loading);
  EXPECT_TRUE(tab.ready);
  EXPECT_EQ(*tab.title, "Docs");
  EXPECT_EQ(native_of(state().window).title, "Docs \u2014 Velmorin");
  const auto scripts = take_chrome_scripts();
  ASSERT_FALSE(scripts.empty());
  bool saw_loading = false;
  for (const auto& s : scripts) saw_loading |= s.find("__setLoading(true)") != std::string::npos;
  EXPECT_TRUE(saw_loading);
  EXPECT_NE(scripts.back().find("__setAccount"), std::string::npos);
  std::string last_strip;
  for (const auto& s : scripts)
    if (s.starts_with("window.__setTabs")) last_strip = s;
  EXPECT_NE(last_strip.find("\"loading\":false"), std::string::npos);
  EXPECT_NE(last_strip.find("\"title\":\"Docs\""), std::string::npos);
  // The visit was recorded with the page's title.
  auto visits = list_recent_visits(state().storage, 10);
  ASSERT_TRUE(visits);
  ASSERT_EQ(visits->size(), 1u);
  EXPECT_EQ((*visits)[0].title, "Docs");
}

// A page that renames itself as fast as it can: the chrome and the window
// title hear its first change at once, then at most once a frame, always the
// latest, and less often the longer it goes on, yet a few times a second;
// another tab's changes ride along, and the user's own actions go out at once.
TEST_F(ChromeUpdatesTest, APageFloodingItsTitleReachesTheChromeAtMostOnceAFrame) {
  start({"https://flood.example/", "https://quiet.example/"});
  activate_tab(state(), 1);
  run();
  pass_a_frame();
  take_chrome_scripts();
  const auto strip_pushes = [&] {
    std::vector<std::string> strips;
    for (std::string& script : take_chrome_scripts())
      if (script.starts_with("window.__setTabs")) strips.push_back(std::move(script));
    return strips;
  };
  const auto title = [&] { return native_of(state().window).title; };
  const auto wait = [&](int ms) { platform_.fake_loop().advance(std::chrono::milliseconds(ms)); };

  for (int i = 0; i < 500; ++i) tab_view(1).post_title("Flood " + std::to_string(i));
  tab_view(2).post_title("Quiet");
  run();
  EXPECT_EQ(strip_pushes().size(), 1u);
  EXPECT_EQ(title(), "Flood 0 \u2014 Velmorin");

  pass_a_frame();
  auto pushed = strip_pushes();
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_NE(pushed[0].find("\"title\":\"Flood 499\""), std::string::npos);
  EXPECT_NE(pushed[0].find("\"title\":\"Quiet\""), std::string::npos);
  EXPECT_EQ(title(), "Flood 499 \u2014 Velmorin");

  // Two seconds more of a title every millisecond: never more than one push a
  // frame, fewer as it goes on, and never a quarter of a second stale.
  int pushes = 0;
  int since_push = 0;
  int longest_gap = 0;
  for (int ms = 1; ms <= 2000; ++ms) {
    tab_view(1).post_title("Flood " + std::to_string(499 + ms));
    wait(1);
    const std::size_t now = strip_pushes().size();
    ASSERT_LE(now, 1u);
    pushes += static_cast<int>(now);
    since_push = now ? 0 : since_push + 1;
    longest_gap = std::max(longest_gap, since_push);
  }
  EXPECT_GE(pushes, 8);
  EXPECT_LE(pushes, 14);
  EXPECT_LE(longest_gap, 250);

  // It stops: the last title comes, then nothing; the next change goes out at once.
  wait(300);
  EXPECT_EQ(title(), "Flood 2499 \u2014 Velmorin");
  take_chrome_scripts();
  wait(300);
  EXPECT_TRUE(strip_pushes().empty());
  tab_view(2).post_title("Quiet again");
  run();
  EXPECT_EQ(strip_pushes().size(), 1u);

  // Within the frame that follows, the user's own action is not held back,
  // and carries the page's change with it.
  tab_view(1).post_title("Flood again");
  run();
  EXPECT_TRUE(strip_pushes().empty());
  activate_tab(state(), 2);
  pushed = strip_pushes();
  ASSERT_FALSE(pushed.empty());
  EXPECT_NE(pushed.back().find("\"title\":\"Flood again\""), std::string::npos);
  EXPECT_EQ(title(), "Quiet again \u2014 Velmorin");
  pass_a_frame();
  EXPECT_TRUE(strip_pushes().empty()) << "the action already carried the page's change";

  // The quiet frame forgot the flood: the page's next change after its first
  // goes out a frame later, not a quarter of a second.
  tab_view(1).post_title("Calm 1");
  run();
  EXPECT_EQ(strip_pushes().size(), 1u);
  tab_view(1).post_title("Calm 2");
  run();
  EXPECT_TRUE(strip_pushes().empty());
  pass_a_frame();
  pushed = strip_pushes();
  ASSERT_EQ(pushed.size(), 1u) << "held longer than a frame";
  EXPECT_NE(pushed[0].find("\"title\":\"Calm 2\""), std::string::npos);
}

TEST_F(ChromeUpdatesTest, BlankOrAboutBlankTitlesAreNotStoredAndInternalPagesKeepTheirs) {
  start({"https://docs.example/"});
  tab_view(1).post_title("   ");
  tab_view(1).post_title("about:blank");
  run();
  EXPECT_FALSE(find_tab(state().window.tabs, 1)->title);
  post(user_event::ChromeMessage{"nav:about:history", 1});
  tab_view(1).post_title("Page title");
  run();
  EXPECT_FALSE(find_tab(state().window.tabs, 1)->title);
  EXPECT_EQ(tab_display_title(*find_tab(state().window.tabs, 1)), "History");
}

}  // namespace
}  // namespace velmorin
