// What a tab's webview and the engine hooks report, turned into tab state:
// page fullscreen, new windows, external links, HTTPS-only stops, list
// updates, handed-over addresses, titles and finished loads.

#include "profile/audit_log.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/fullscreen.h"
#include "shell_fixture.h"
#include "storage/storage.h"

namespace velmorin {
namespace {

class TabEventsTest : public ShellTest {
 protected:
  void request(std::uint32_t tab, TabRequest what) {
    post(user_event::TabRequestEvent{std::move(what), tab});
  }
  bool delivered_to_tab(std::uint32_t tab, std::string_view channel) {
    for (const auto& [name, data] : tab_view(tab).deliveries)
      if (name == channel) return true;
    return false;
  }
  bool ran_in_tab(std::uint32_t tab, std::string_view script) {
    for (const auto& e : tab_view(tab).evaluated)
      if (e.script.find(script) != std::string::npos) return true;
    return false;
  }
};

TEST_F(TabEventsTest, OnlyTheShownTabTakesFullscreenAndLeavingGivesTheWindowBack) {
  start({"https://one.example/", "https://two.example/"});
  activate_tab(state(), 2);
  FakeWindow& native = native_of(state().window);

  request(1, tab_request::Fullscreen{true});  // a background tab
  EXPECT_FALSE(native.fullscreen);
  EXPECT_FALSE(state().window.page_fullscreen_tab);
  EXPECT_EQ(deliveries_on(1, kLeaveFullscreenChannel), 1);

  request(2, tab_request::Fullscreen{true});
  EXPECT_TRUE(native.fullscreen);
  EXPECT_EQ(state().window.page_fullscreen_tab, 2u);
  request(2, tab_request::Fullscreen{false});
  EXPECT_FALSE(native.fullscreen);
  EXPECT_FALSE(state().window.fullscreen);
  EXPECT_FALSE(state().window.page_fullscreen_tab);

  // A window that was fullscreen before the page stays so.
  set_window_fullscreen(state(), true);
  request(2, tab_request::Fullscreen{true});
  request(2, tab_request::Fullscreen{false});
  EXPECT_TRUE(native.fullscreen);
  EXPECT_TRUE(state().window.fullscreen);
}

// Escape gives the window back at once, also when the page never lets go.
TEST_F(TabEventsTest, LeavingPageFullscreenRestoresTheWindowWithoutWaitingForThePage) {
  start({"https://one.example/"});
  FakeWindow& native = native_of(state().window);

  request(1, tab_request::Fullscreen{true});
  ASSERT_TRUE(native.fullscreen);
  exit_page_fullscreen(state());
  EXPECT_EQ(deliveries_on(1, kLeaveFullscreenChannel), 1);
  EXPECT_FALSE(state().window.page_fullscreen_tab);
  EXPECT_FALSE(state().window.fullscreen);
  EXPECT_FALSE(native.fullscreen);
  // The page's late report changes nothing.
  request(1, tab_request::Fullscreen{false});
  EXPECT_FALSE(native.fullscreen);

  // A window that was fullscreen before the page stays so.
  set_window_fullscreen(state(), true);
  request(1, tab_request::Fullscreen{true});
  exit_page_fullscreen(state());
  EXPECT_FALSE(state().window.page_fullscreen_tab);
  EXPECT_TRUE(state().window.fullscreen);
  EXPECT_TRUE(native.fullscreen);
}

TEST_F(TabEventsTest, ANewWindowRequestOpensATabNextToItsOpener) {
  start({"https://one.example/", "https://two.example/"});
  request(1, tab_request::NewWindow{"https://popup.example/", 0});
  ASSERT_EQ(state().window.tabs.size(), 3u);
  EXPECT_EQ(state().window.tabs[1].url, "https://popup.example/");
  request(1, tab_request::NewWindow{"javascript:alert(1)", /*user_inputs=*/1});  // a click of its own
  EXPECT_EQ(state().window.tabs.size(), 3u);
}

TEST_F(TabEventsTest, ExternalLinksAskFirstAndBlockedSchemesOnlyShowANotice) {
  start({"https://one.example/"});
  platform_.answers = {false};
  request(1, tab_request::ExternalLink{"mailto:a@example.org"});
  ASSERT_EQ(platform_.questions.size(), 1u);
  EXPECT_TRUE(platform_.opened_uris.empty());  // the user said no
  request(1, tab_request::ExternalLink{"vbscript:msgbox(1)"});
  EXPECT_EQ(platform_.questions.size(), 1u);
  EXPECT_TRUE(platform_.opened_uris.empty());
  EXPECT_EQ(state().window.tabs.size(), 1u);
}

// The user takes ten seconds to answer while the page keeps firing links: the
// links that waited behind the question are dropped, and the pause of 1.5 s
// counts from the answer, not from the moment the question was shown.
TEST_F(TabEventsTest, TheQuestionsPauseRunsFromItsAnswer) {
  using namespace std::chrono_literals;
  start({"https://one.example/"});
  std::chrono::steady_clock::time_point now{100s};
  state().tables.question_clock = [&] { return now; };
  platform_.answers = {false, true};
  bool queued = false;
  platform_.while_question_open = [&] {
    now += 10s;
    if (std::exchange(queued, true)) return;
    state().proxy.post(
        user_event::TabRequestEvent{tab_request::ExternalLink{"mailto:queued@example.org"}, 1});
  };
  request(1, tab_request::ExternalLink{"mailto:first@example.org"});
  platform_.while_question_open = nullptr;
  EXPECT_EQ(platform_.questions.size(), 1u) << "a link queued behind the question was asked at once";

  now += 1499ms;
  request(1, tab_request::ExternalLink{"mailto:early@example.org"});
  EXPECT_EQ(platform_.questions.size(), 1u);
  now += 1ms;
  request(1, tab_request::ExternalLink{"mailto:later@example.org"});
  ASSERT_EQ(platform_.questions.size(), 2u);
  EXPECT_EQ(platform_.opened_uris, std::vector<std::string>{"mailto:later@example.org"});
}

// The tab's address moves to the next page as soon as its navigation is
// allowed; the question must still name the page that asked, and a page on
// its way out asks nothing. A server's redirect of the load that replaces it
// asks, in the name of the site that load was for.
TEST_F(TabEventsTest, TheExternalLinkQuestionNamesTheDocumentThatAskedAndALeavingPageAsksNothing) {
  using namespace std::chrono_literals;
  start({"https://hostile.example/"});
  FakeWebView& view = tab_view(1);
  view.committed_url = "https://hostile.example/page";
  ASSERT_TRUE(view.navigate_from_page("https://bank.example/"));
  run();
  ASSERT_EQ(find_tab(state().window.tabs, 1)->url, "https://bank.example/");

  struct Case {
    std::string committed;
    bool leaving;
    std::optional<std::string> named;  // none: no question
    std::optional<std::string> redirected_load = std::nullopt;
  } cases[] = {
      {"https://hostile.example/page", false, "hostile.example"},
      {"https://bank.example@hostile.example:8443/x", false, "hostile.example:8443"},
      {"about:blank", false, "This page"},
      {"https://hostile.example/page", true, std::nullopt},
      {"https://hostile.example/page", true, "typed.example", "https://typed.example/login"},
      {"about:newtab", true, "typed.example", "https://typed.example/login"},
  };
  for (const Case& c : cases) {
    platform_.questions.clear();
    state().tables.last_external_question.reset();
    view.committed_url = c.committed;
    view.document_leaving = c.leaving;
    view.redirected_load = c.redirected_load;
    EXPECT_FALSE(view.navigate_from_page("ssh://root@example.net"));
    view.post_new_window("ssh://root@example.net", true);
    run();
    if (!c.named) {
      EXPECT_TRUE(platform_.questions.empty()) << c.committed;
      continue;
    }
    // One question for the two asks (they come within 1.5 s).
    ASSERT_EQ(platform_.questions.size(), 1u) << c.committed;
    EXPECT_TRUE(platform_.questions[0].text.starts_with(*c.named + " wants to open"))
        << platform_.questions[0].text;
    EXPECT_NE(platform_.questions[0].text.find("ssh://root@example.net"), std::string::npos);
  }
}

TEST_F(TabEventsTest, AnHttpsOnlyStopShowsTheNoticeWithTheStoppedAddress) {
  start({"https://one.example/"});
  Tab& tab = *find_tab(state().window.tabs, 1);
  tab.qev_target = "old.example";
  tab.title = "Old";
  tab.loading = true;
  const auto serial_before = state().nav_serial;
  post(user_event::HttpsOnlyStop{"http://plain.example/page", 1});
  const Tab& stopped = *find_tab(state().window.tabs, 1);
  EXPECT_EQ(stopped.https_stop_url, "http://plain.example/page");
  EXPECT_EQ(stopped.url, "http://plain.example/page");
  EXPECT_EQ(stopped.load_serial, serial_before + 1);
  EXPECT_FALSE(stopped.qev_target);
  EXPECT_FALSE(stopped.title);
  EXPECT_FALSE(stopped.loading);
  ASSERT_FALSE(stopped.history.entries.empty());
  EXPECT_EQ(stopped.history.entries[stopped.history.index],
            (NavEntry{NavEntryKind::Web, "http://plain.example/page"}));
  // The notice is the tab's page.
  const std::string written = shell_page(1);
  EXPECT_NE(written.find("plain.example"), std::string::npos);
  EXPECT_NE(written.find("https-allow"), std::string::npos);
}

TEST_F(TabEventsTest, ListUpdatesAreAuditedInOrder) {
  start();
  post(user_event::BlockListsUpdated{BlockerListUpdate{{"first line", "second line"}, false}});
  const auto entries = read_recent_audit_entries(10);
  ASSERT_EQ(entries.size(), 2u);
  // Newest first.
  EXPECT_EQ(entries[0].detail, "second line");
  EXPECT_EQ(entries[1].detail, "first line");
  EXPECT_EQ(entries[0].kind, "lists");
}

TEST_F(TabEventsTest, HandedOverAddressesOpenTabsAndProductLinksOpenTheAccountPage) {
  start({"https://one.example/"});
  const int focus_before = native_of(state().window).focus_count;
  post(user_event::InstanceUrls{{"https://a.example/", "VELMORIN://pair?code=1", "qev://weather"}});
  ASSERT_EQ(state().window.tabs.size(), 4u);
  EXPECT_EQ(state().window.tabs[1].url, "https://a.example/");
  EXPECT_EQ(state().window.tabs[2].url, "about:account");
  EXPECT_EQ(state().window.tabs[3].url, "qev://weather");
  EXPECT_GT(native_of(state().window).focus_count, focus_before);
}

// A page that blanks its title keeps the one it had; only exactly
// "about:blank" counts as blank among the titles that are not white space.
TEST_F(TabEventsTest, BlankTitlesKeepTheLastOneAndInternalPagesTakeNone) {
  start({"https://one.example/", "about:settings"});
  struct Case {
    std::uint32_t tab;
    std::string title;
    std::optional<std::string> stored;
  } cases[] = {
      {1, "", "First Title"},
      {1, " \t\n\u00a0", "First Title"},
      {1, "about:blank", "First Title"},
      {1, " Docs ", " Docs "},
      {1, "About:Blank", "About:Blank"},
      {1, "about:blank ", "about:blank "},
      {2, "Page", std::nullopt},
  };
  for (const Case& c : cases) {
    post(user_event::TitleChanged{"First Title", c.tab});
    post(user_event::TitleChanged{c.title, c.tab});
    EXPECT_EQ(find_tab(state().window.tabs, c.tab)->title, c.stored) << '"' << c.title << '"';
  }
}

TEST_F(TabEventsTest, ANewDocumentWithoutATitleShowsItsAddressNotTheLastPagesTitle) {
  start({"https://one.example/"});
  post(user_event::TitleChanged{"First page", 1});
  commit(1, "https://two.example/");
  post(user_event::TitleChanged{"", 1});  // the engine's word for the untitled new document
  const Tab& tab = *find_tab(state().window.tabs, 1);
  EXPECT_EQ(tab.title, std::nullopt);
  EXPECT_EQ(tab_display_title(tab), "two.example");
}

TEST_F(TabEventsTest, AVisitRecordedBeforeItsTitleTakesTheTitleOnceItComes) {
  start({"https://one.example/"});
  Tab& tab = *find_tab(state().window.tabs, 1);
  tab.title.reset();
  tab_view(1).post_load(tab.url, true);
  run();
  post(user_event::TitleChanged{"Late title", 1});
  post(user_event::TitleChanged{"(1) Late title", 1});  // later changes are the page's, not the visit's
  auto visits = list_recent_visits(state().storage, 10);
  ASSERT_TRUE(visits);
  ASSERT_EQ(visits->size(), 1u);
  EXPECT_EQ((*visits)[0].title, "Late title");

  // A page that named itself before it finished keeps that name untouched.
  commit(1, "https://two.example/");
  post(user_event::TitleChanged{"Two", 1});
  tab_view(1).post_load("https://two.example/", true);
  run();
  post(user_event::TitleChanged{"Two, renamed", 1});
  visits = list_recent_visits(state().storage, 10);
  ASSERT_TRUE(visits);
  ASSERT_EQ(visits->size(), 2u);
  EXPECT_EQ((*visits)[0].url, "https://two.example/");
  EXPECT_EQ((*visits)[0].title, "Two");
  EXPECT_EQ((*visits)[1].title, "Late title");
}

TEST_F(TabEventsTest, AFinishedWebPageIsRecordedAndCleanedButAFilePageOnlyRecorded) {
  start({"https://one.example/?utm_source=x"});
  Tab& tab = *find_tab(state().window.tabs, 1);
  EXPECT_EQ(tab.url, "https://one.example/");  // loaded without the tracking parameter
  tab_view(1).post_load(tab.url, true);
  run();
  EXPECT_TRUE(delivered_to_tab(1, "clean-links"));
  EXPECT_TRUE(find_tab(state().window.tabs, 1)->ready);

  const CreatedTab file = create_content_webview(state(), "file:///tmp/page.html", false);
  tab_view(file.id).post_load("file:///tmp/page.html", true);
  run();
  EXPECT_FALSE(find_tab(state().window.tabs, file.id)->ready);
  EXPECT_FALSE(delivered_to_tab(file.id, "clean-links"));
  const auto visits = list_recent_visits(state().storage, 10);
  ASSERT_TRUE(visits);
  std::vector<std::string> urls;
  for (const Visit& visit : *visits) urls.push_back(visit.url);
  EXPECT_NE(std::find(urls.begin(), urls.end(), "file:///tmp/page.html"), urls.end());
  EXPECT_NE(std::find(urls.begin(), urls.end(), "https://one.example/"), urls.end());
}

}  // namespace
}  // namespace velmorin
