// Tab navigation: what typed text becomes for each input class, back and
// forward on the tab's own list, reloading by the kind of page shown.

#include "shell/tabs/navigation.h"

#include "profile/search.h"
#include "shell/tabs/tabs.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

// What the hooks of the features above the tabs were asked, for tests that
// look only at the hand-over.
struct HookCalls {
  std::vector<std::string> account_links;
};
HookCalls* hook_calls = nullptr;

class NavigationTest : public ShellTest {
 protected:
  void SetUp() override { hook_calls = &calls; }
  void TearDown() override { hook_calls = nullptr; }

  void start_recording(std::vector<std::string> urls = {"https://start.example/"}) {
    start(std::move(urls));
    state().hooks.open_account_link = [](ShellState&, const std::string& link) {
      hook_calls->account_links.push_back(link);
    };
  }
  Tab& tab1() { return *find_tab(state().window.tabs, 1); }
  // The engine reports the start of every load the shell asked for.
  void engine_starts(const std::string& url) { commit(1, url); }
  void type(const std::string& text) { post(user_event::ChromeMessage{"nav:" + text, state().window.id}); }

  HookCalls calls;
  bool fallback_arrived = false;
};

TEST_F(NavigationTest, EachInputClassGoesItsOwnWay) {
  struct Case {
    std::string typed;
    bool web_search;
    std::string url;                    // the tab's address afterwards
    std::string loaded;                 // the last address the webview was asked to load ("" for none)
    std::optional<NavEntryKind> entry;  // the kind of the tab's current history entry
  };
  Prefs search_prefs;
  const std::string search = build_search_url(search_prefs, "what is a browser");
  const Case cases[] = {
      {"about:Settings", false, "about:settings", "", NavEntryKind::About},
      {"example.com/docs", false, "https://example.com/docs", "https://example.com/docs", std::nullopt},
      {"localhost:8000", false, "http://localhost:8000", "http://localhost:8000", std::nullopt},
      {"HTTP://Example.com/A", false, "HTTP://Example.com/A", "HTTP://Example.com/A", std::nullopt},
      {"qev://weather.example/", false, "qev://weather.example", "", std::nullopt},
      {"weather", false, "qev://weather", "", std::nullopt},  // an answers name is looked up
      {"what is a browser", true, search, search, std::nullopt},
      {"what is a browser", false, "what is a browser", "", NavEntryKind::NotAnAddress},
  };
  start_recording();
  state().prefs.qev_first = false;
  for (const Case& c : cases) {
    state().prefs.web_search = c.web_search;
    // Each case types into a fresh tab.
    const std::uint32_t id = create_content_webview(state(), std::nullopt, false).id;
    const auto loads_before = tab_view(id).loaded_urls.size();
    type(c.typed);
    const Tab& tab = *find_tab(state().window.tabs, id);
    EXPECT_EQ(tab.url, c.url) << c.typed;
    const auto& loaded = tab_view(id).loaded_urls;
    if (c.loaded.empty()) {
      // Shell pages may load the blank document they are written into; nothing else.
      for (auto i = loads_before; i < loaded.size(); ++i) EXPECT_EQ(loaded[i], "about:blank") << c.typed;
    } else {
      ASSERT_GT(loaded.size(), loads_before) << c.typed;
      EXPECT_EQ(loaded.back(), c.loaded) << c.typed;
    }
    if (c.entry) {
      ASSERT_FALSE(tab.history.entries.empty()) << c.typed;
      EXPECT_EQ(tab.history.entries[tab.history.index].kind, *c.entry) << c.typed;
    }
  }
}

TEST_F(NavigationTest, ProductLinksGoToTheAccountPageAndEmptyTextDoesNothing) {
  start_recording();
  const std::string url_before = tab1().url;
  const auto serial_before = state().nav_serial;
  type("  VELMORIN://pair?code=7");
  EXPECT_EQ(calls.account_links, std::vector<std::string>{"  VELMORIN://pair?code=7"});
  type("   ");
  EXPECT_EQ(tab1().url, url_before);
  EXPECT_EQ(state().nav_serial, serial_before);
}

TEST_F(NavigationTest, ABareHostIsProbedForAnswersThenLoadsItsWebPage) {
  start_recording();
  state().prefs.qev_first = true;
  type("nothing-here.invalid");
  // While the probe runs the tab shows the host, loading, under a fresh serial.
  const auto serial = state().nav_serial;
  EXPECT_EQ(tab1().url, "nothing-here.invalid");
  EXPECT_TRUE(tab1().loading);
  EXPECT_EQ(tab1().load_serial, serial);
  // The probe finds no answers site there; the web page loads with a note.
  ASSERT_TRUE(wait_for_condition([&] {
    run_workers();
    return tab1().url == "https://nothing-here.invalid";
  }));
  EXPECT_EQ(tab_view(1).loaded_urls.back(), "https://nothing-here.invalid");
  EXPECT_TRUE(tab1().pending_note);
}

TEST_F(NavigationTest, AProbeResultForAnOlderLoadIsDropped) {
  start_recording();
  ShellState& s = state();
  s.proxy.set_handler([this, &s](UserEvent event) {
    const bool fallback = std::holds_alternative<user_event::QevFallbackUrl>(event.kind);
    route_user_event(s, std::move(event));
    if (fallback) fallback_arrived = true;  // handled by now
  });
  state().prefs.qev_first = true;
  type("nothing-here.invalid");
  type("https://later.example/");  // the user moved on before the probe answered
  const auto loads = tab_view(1).loaded_urls.size();
  ASSERT_TRUE(wait_for_condition([&] {
    run_workers();
    return fallback_arrived;
  }));
  EXPECT_EQ(tab1().url, "https://later.example/");
  EXPECT_EQ(tab_view(1).loaded_urls.size(), loads);
}

TEST_F(NavigationTest, AQuestionForTheOpenSiteIsAskedInPlaceElseTheSiteOpensFirst) {
  start_recording();
  state().prefs.qev_first = false;
  type("@weather.example will it rain");
  EXPECT_EQ(tab1().qev_target, "weather.example");
  EXPECT_EQ(tab1().pending_question, "will it rain");

  tab1().qev_target = "Weather.Example";
  tab1().pending_question.reset();
  tab1().ready = true;
  tab_view(1).evaluated.clear();
  const auto serial = tab1().load_serial;
  type("@weather.example and tomorrow?");
  EXPECT_EQ(tab1().load_serial, serial);  // no reload
  ASSERT_FALSE(tab_view(1).evaluated.empty());
  EXPECT_EQ(tab_view(1).evaluated[0].script, "window.askText&&askText(\"and tomorrow?\");");
  EXPECT_FALSE(tab1().pending_question);
}

TEST_F(NavigationTest, BackAndForwardWalkTheTabsOwnList) {
  start_recording({"https://a.example/"});
  engine_starts("https://a.example/");
  type("https://b.example/");
  engine_starts("https://b.example/");
  type("about:history");
  ASSERT_EQ(tab1().history.entries.size(), 3u);

  post(user_event::ChromeMessage{"back", 1});
  EXPECT_EQ(tab_view(1).loaded_urls.back(), "https://b.example/");
  EXPECT_EQ(tab1().history.index, 1u);
  engine_starts("https://b.example/");  // swallowed: it is already listed
  EXPECT_EQ(tab1().history.entries.size(), 3u);

  post(user_event::ChromeMessage{"back", 1});
  EXPECT_EQ(tab_view(1).loaded_urls.back(), "https://a.example/");
  engine_starts("https://a.example/");
  const auto loads = tab_view(1).loaded_urls.size();
  post(user_event::ChromeMessage{"back", 1});  // before the first: nothing
  EXPECT_EQ(tab_view(1).loaded_urls.size(), loads);
  EXPECT_EQ(tab1().history.index, 0u);

  post(user_event::ChromeMessage{"forward", 1});
  engine_starts("https://b.example/");
  post(user_event::ChromeMessage{"forward", 1});  // onto the internal page: rendered anew
  EXPECT_EQ(tab1().url, "about:history");
  EXPECT_EQ(tab1().history.entries.size(), 3u);
  EXPECT_EQ(tab1().history.index, 2u);
  EXPECT_FALSE(tab1().history.skip_next);
  post(user_event::ChromeMessage{"forward", 1});  // after the last: nothing
  EXPECT_EQ(tab1().history.index, 2u);
}

TEST_F(NavigationTest, BackAndForwardStayInTheirOwnTab) {
  start_recording({"https://a.example/", "https://b.example/"});
  commit(1, "https://a.example/");
  commit(1, "https://a2.example/");
  activate_tab(state(), 2);
  commit(2, "https://b.example/");
  const auto loads_of_1 = tab_view(1).loaded_urls.size();
  post(user_event::ChromeMessage{"back", 1});  // tab 2 has nothing before its page
  EXPECT_EQ(tab_view(1).loaded_urls.size(), loads_of_1);
  EXPECT_EQ(find_tab(state().window.tabs, 2)->url, "https://b.example/");
}

TEST_F(NavigationTest, ReloadDependsOnWhatTheTabShows) {
  start_recording();
  state().prefs.qev_first = false;

  tab_view(1).evaluated.clear();
  post(user_event::ChromeMessage{"reload", 1});
  EXPECT_EQ(tab_view(1).reload_count, 1);
  EXPECT_TRUE(tab_view(1).evaluated.empty());  // no script in the page, which would lend it a gesture

  // The not-an-address page classifies its text again.
  state().prefs.web_search = false;
  type("what is a browser");
  const Tab& page = tab1();
  ASSERT_TRUE(page.page_serial);
  EXPECT_EQ(page.url, "what is a browser");  // the text the page stands for
  state().prefs.web_search = true;
  post(user_event::ChromeMessage{"reload", 1});
  EXPECT_EQ(tab_view(1).loaded_urls.back(), build_search_url(state().prefs, "what is a browser"));

  // An internal page is rendered anew; a conversation starts afresh.
  type("about:settings");
  const auto serial = tab1().load_serial;
  post(user_event::ChromeMessage{"reload", 1});
  EXPECT_GT(tab1().load_serial, serial);
  EXPECT_EQ(tab1().url, "about:settings");

  tab1().qev_target = "weather.example";
  tab1().turns = {QevTurn{"q", "<p>a</p>", "a"}};
  post(user_event::ChromeMessage{"reload", 1});
  EXPECT_TRUE(tab1().turns.empty());
  EXPECT_EQ(tab1().url, "qev://weather.example");
}

TEST_F(NavigationTest, TrackingParametersAreStrippedOnlyWhileTheSettingIsOn) {
  start_recording();
  state().prefs.strip_tracking_params = false;
  navigate_tab_to(state(), 1, "https://a.example/?utm_source=x&id=2", std::nullopt);
  EXPECT_EQ(tab_view(1).loaded_urls.back(), "https://a.example/?utm_source=x&id=2");
  state().prefs.strip_tracking_params = true;
  navigate_tab_to(state(), 1, "https://a.example/?utm_source=x&id=2", std::nullopt);
  EXPECT_EQ(tab_view(1).loaded_urls.back(), "https://a.example/?id=2");
  EXPECT_EQ(tab1().url, "https://a.example/?id=2");
}

TEST_F(NavigationTest, ANavigationForAMissingTabStillTakesASerial) {
  start_recording();
  const auto serial = state().nav_serial;
  navigate_tab_to(state(), 99, "https://a.example/", std::nullopt);
  EXPECT_EQ(state().nav_serial, serial + 1);
  EXPECT_EQ(tab1().url, "https://start.example/");
}

TEST(SiteActions, SecureVersionAndAnswersSitesWebPage) {
  Tab tab;
  tab.url = "http://plain.example/a?b";
  EXPECT_EQ(build_site_action_url("https", tab), "https://plain.example/a?b");
  tab.url = "https://secure.example/";
  EXPECT_EQ(build_site_action_url("https", tab), std::nullopt);
  tab.qev_target = "weather.example/today";
  EXPECT_EQ(build_site_action_url("web", tab), "https://weather.example");
  tab.qev_target = "weather";
  EXPECT_EQ(build_site_action_url("web", tab), std::nullopt);
  EXPECT_EQ(build_site_action_url("other", tab), std::nullopt);
}

}  // namespace
}  // namespace velmorin
