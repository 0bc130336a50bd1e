// Tabs: creating them, writing the shell's own pages into them, and what
// their pages may send.

#include "shell/tabs/tabs.h"

#include "shell/core/assets.h"
#include "shell/core/page_seal.h"
#include "shell/tabs/navigation.h"
#include "shell/window/chrome_updates.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

class TabsTest : public ShellTest {
 protected:
  std::vector<std::string> page_messages;
  void record_page_messages() {
    ShellState& s = state();
    s.proxy.set_handler([this, &s](UserEvent event) {
      if (auto* m = std::get_if<user_event::PageMessage>(&event.kind)) page_messages.push_back(m->body);
      route_user_event(s, std::move(event));
    });
  }
};

TEST(PageTheme, OnlyTheThreeKnownThemesEnterThePage) {
  const std::string page = "<!doctype html><html lang=\"en\"><body></body></html>";
  EXPECT_EQ(insert_page_theme(page, "dark"),
            "<!doctype html><html lang=\"en\" data-theme=\"dark\"><body></body></html>");
  EXPECT_EQ(insert_page_theme(page, "light"),
            "<!doctype html><html lang=\"en\" data-theme=\"light\"><body></body></html>");
  EXPECT_EQ(insert_page_theme(page, "system"),
            "<!doctype html><html lang=\"en\" data-theme=\"system\"><body></body></html>");
  // A hand-edited settings file cannot put markup into the page.
  EXPECT_EQ(insert_page_theme(page, "\"><script>alert(1)</script>"),
            "<!doctype html><html lang=\"en\" data-theme=\"system\"><body></body></html>");
  EXPECT_EQ(insert_page_theme("<html>x</html>", "dark"), "<html>x</html>");
}

TEST_F(TabsTest, TheNewTabPageIsLoadedAsADocumentSealedBeforeItsOwnScripts) {
  start();
  FakeWebView& view = tab_view(1);
  ASSERT_EQ(view.loaded_html.size(), 1u);
  const auto& [html, base] = view.loaded_html[0];
  EXPECT_EQ(base, "about:blank");
  const Tab& tab = *find_tab(state().window.tabs, 1);
  // The seal is the head's first script, so the page's own scripts find the
  // channel sealed; its element leaves the document once it has run.
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html><html lang=\"en\" data-theme=\"dark\"><head><script>" +
                               shell_page_seal_script(tab.shell_page_secret) +
                               "document.currentScript.remove();</script><meta charset=\"utf-8\">"))
      << html.substr(0, 300);
  EXPECT_EQ(view.background, (Color{0x07, 0x08, 0x0f, 255}));
  EXPECT_TRUE(view.evaluated.empty());
  EXPECT_FALSE(tab.ready);
  view.post_load("about:blank", true);
  run();
  EXPECT_TRUE(find_tab(state().window.tabs, 1)->ready);
}

TEST_F(TabsTest, EachShellPageIsAFreshDocumentAndOnlyItMakesTheTabReady) {
  start({"https://docs.example/"});
  FakeWebView& view = tab_view(1);
  view.post_load("https://docs.example/", true);
  run();
  write_internal_page(state(), 1, "<html lang=\"en\"><head></head>first</html>");
  const std::string first_secret = find_tab(state().window.tabs, 1)->shell_page_secret;
  eval_in_tab(state().window.tabs, 1, "for_the_first_page()");
  write_internal_page(state(), 1, "<html lang=\"en\"><head></head>second</html>");
  eval_in_tab(state().window.tabs, 1, "for_the_second_page()");
  Tab& tab = *find_tab(state().window.tabs, 1);
  EXPECT_TRUE(tab.shell_page_pending);
  EXPECT_FALSE(tab.ready);
  ASSERT_EQ(view.loaded_html.size(), 2u);
  EXPECT_NE(view.loaded_html[1].first.find("second"), std::string::npos);
  // Every page speaks with a secret of its own.
  EXPECT_NE(tab.shell_page_secret, first_secret);
  EXPECT_NE(view.loaded_html[1].first.find(tab.shell_page_secret), std::string::npos);
  EXPECT_EQ(view.loaded_html[1].first.find(first_secret), std::string::npos);

  // A late load of the old page does not count; the shell page's does, and
  // only what was queued for that page runs.
  view.post_load("https://docs.example/", true);
  run();
  EXPECT_FALSE(find_tab(state().window.tabs, 1)->ready);
  view.post_load("about:blank", true);
  run();
  EXPECT_TRUE(find_tab(state().window.tabs, 1)->ready);
  ASSERT_EQ(view.evaluated.size(), 1u);
  EXPECT_EQ(view.evaluated[0].script, "for_the_second_page()");
}

// An address loaded while a shell page is still loading replaces that page,
// in a brand-new tab and in a tab whose web page was being replaced by one:
// the tab is ready with the web page, and nothing queued for the shell page
// runs in it.
TEST_F(TabsTest, ALoadStartedWhileAShellPageLoadsDropsWhatWaitedForThatPage) {
  start();
  FakeWebView& view = tab_view(1);
  eval_in_tab(state().window.tabs, 1, "for_the_new_tab_page()");
  navigate_tab_to(state(), 1, "https://typed.example/", std::nullopt);
  EXPECT_EQ(view.loaded_urls.back(), "https://typed.example/");
  view.post_load("https://typed.example/", true);
  run();
  EXPECT_TRUE(find_tab(state().window.tabs, 1)->ready);
  EXPECT_TRUE(view.evaluated.empty()) << view.evaluated[0].script;

  write_internal_page(state(), 1, "<html lang=\"en\">waiting</html>");
  eval_in_tab(state().window.tabs, 1, "for_the_waiting_page()");
  ASSERT_TRUE(find_tab(state().window.tabs, 1)->shell_page_pending);
  navigate_tab_to(state(), 1, "https://next.example/", std::nullopt);
  view.post_load("https://next.example/", true);
  run();
  const Tab& tab = *find_tab(state().window.tabs, 1);
  EXPECT_TRUE(tab.ready) << "the tab kept waiting for a shell page that never comes";
  EXPECT_TRUE(tab.pending_scripts.empty());
  EXPECT_TRUE(view.evaluated.empty()) << view.evaluated[0].script;
}

// A web page that cannot be loaded gets the error page for its kind of
// failure; a failed load of anything else leaves the tab as it is.
TEST_F(TabsTest, AFailedWebPageShowsTheErrorPageForItsKind) {
  start({"https://docs.example/"});
  FakeWebView& view = tab_view(1);
  view.post_load_failed("file:///home/u/gone.html", WebLoadError::NotFound);
  view.post_load_failed("about:blank", WebLoadError::Other);
  run();
  Tab* tab = find_tab(state().window.tabs, 1);
  EXPECT_TRUE(tab->loading);
  EXPECT_TRUE(tab->pending_scripts.empty());

  view.post_load_failed("https://docs.example/", WebLoadError::Refused);
  run();
  tab = find_tab(state().window.tabs, 1);
  EXPECT_FALSE(tab->loading);
  EXPECT_EQ(tab->url, "https://docs.example/");
  const std::string page = shell_page(1);
  EXPECT_NE(page.find("Can\u2019t connect to docs.example"), std::string::npos);
  EXPECT_NE(page.find("<pre>NoConnection</pre>"), std::string::npos);
}

TEST_F(TabsTest, ALightThemeGivesShellPagesTheLightBackground) {
  start();
  state().prefs.theme = "light";
  write_internal_page(state(), 1, "<html lang=\"en\"></html>");
  EXPECT_EQ(tab_view(1).background, (Color{0xf6, 0xf7, 0xfb, 255}));
  state().prefs.theme = "system";
  write_internal_page(state(), 1, "<html lang=\"en\"></html>");
  EXPECT_EQ(tab_view(1).background, (Color{0x07, 0x08, 0x0f, 255}));
  EXPECT_NE(shell_page(1).find("data-theme=\"system\""), std::string::npos);
}

TEST_F(TabsTest, WritingIntoAClosedTabDoesNothing) {
  start();
  const std::size_t pages = tab_view(1).loaded_html.size();
  write_internal_page(state(), 42, "<html lang=\"en\"></html>");
  EXPECT_EQ(tab_view(1).loaded_html.size(), pages);
}

TEST_F(TabsTest, MessagesFromFilePagesNeverReachTheShell) {
  start({"https://docs.example/"});
  record_page_messages();
  FakeWebView& view = tab_view(1);
  view.post_message("console-log:{\"t\":\"log\",\"m\":\"hi\"}", "https://docs.example/");
  view.post_message("popup-blocked:https://x.example/", "file:///home/u/page.html");
  view.post_message("key:newtab", "FILE:///home/u/page.html", false);
  run();
  EXPECT_EQ(page_messages, std::vector<std::string>{"console-log:{\"t\":\"log\",\"m\":\"hi\"}"});
}

TEST_F(TabsTest, WindowMessagesComeOnlyFromTheShellWorldAndShortcutsFromNeither) {
  start({"https://docs.example/"});
  record_page_messages();
  FakeWebView& view = tab_view(1);
  // A page's own scripts can post anything; the bridges' vocabulary is not theirs.
  view.post_message("key:closetab", "https://docs.example/");
  view.post_message("win:resize:s", "https://docs.example/");
  view.post_message("console-log:{}", "https://docs.example/");
  view.post_message("console-result:{\"ok\":true,\"value\":\"forged\"}", "https://docs.example/");
  // The shell world carries only the bridge's messages, and none from local files.
  view.post_shell_message("key:newtab", "https://docs.example/");
  view.post_shell_message("win:edge-hello", "https://docs.example/");
  view.post_shell_message("console-log:{}", "https://docs.example/");
  view.post_shell_message("key:print", "file:///home/u/page.html");
  view.post_shell_message("console-result:{}", "https://docs.example/");
  run();
  // "console-result:" is nobody's word any more: it passes as an ordinary page
  // message, which no handler takes (the page-message table shows it). No
  // script world of a page speaks for the keyboard.
  EXPECT_EQ(page_messages,
            (std::vector<std::string>{"console-log:{}", "console-result:{\"ok\":true,\"value\":\"forged\"}",
                                      "win:edge-hello"}));
}

TEST_F(TabsTest, TheContentScriptGuardsFilePagesAndBridgesTheRest) {
  start();
  const auto& scripts = tab_view(1).options.scripts;
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0].world, ScriptWorld::Page);
  EXPECT_FALSE(scripts[0].all_frames);
  // The shell's own scripts (bridges, privacy protections, leaving fullscreen)
  // run where the page cannot reach them; no toast is ever put in the page.
  // None runs in frames, and none takes shortcuts: the window takes them
  // before any document has them.
  EXPECT_EQ(scripts[1].world, ScriptWorld::Shell);
  EXPECT_FALSE(scripts[1].all_frames);
  EXPECT_EQ(scripts[1].source, build_content_shell_script());
  EXPECT_EQ(scripts[1].source.find("key:"), std::string::npos);
  EXPECT_NE(scripts[1].source.find(window_edge_bridge_script()), std::string::npos);
  EXPECT_NE(scripts[1].source.find("ipc.on('consent'"), std::string::npos);
  EXPECT_NE(scripts[1].source.find("ipc.on('leave-fullscreen'"), std::string::npos);
  EXPECT_EQ(scripts[1].source.find("toast"), std::string::npos);
  const std::string& script = scripts[0].source;
  const auto guard = script.find("location.protocol==='file:'");
  const auto stop = script.find("return;}", guard);
  ASSERT_NE(guard, std::string::npos);
  ASSERT_NE(stop, std::string::npos);
  // The file branch only silences the channels; the bridges come after it.
  EXPECT_NE(script.substr(guard, stop - guard).find("window.ipc.postMessage = function () {}"),
            std::string::npos);
  EXPECT_GT(script.find("console-log:"), stop);
}

TEST_F(TabsTest, OnlyTheTabsOwnFileNavigationsAreAllowed) {
  start({"https://docs.example/"});
  FakeWebView& view = tab_view(1);
  EXPECT_FALSE(view.navigate_from_page("file:///etc/passwd"));
  EXPECT_TRUE(view.navigate_from_page("https://other.example/"));
  post(user_event::ChromeMessage{"nav:file:///home/u/notes.txt", 1});
  EXPECT_EQ(view.loaded_urls.back(), "file:///home/u/notes.txt");
  EXPECT_TRUE(view.navigate_from_page("file:///home/u/notes.txt"));
}

TEST_F(TabsTest, OpeningTabsWithAnActiveIndexBeyondTheListActivatesTheLast) {
  start();
  open_tabs_for_urls(state(), {"https://a.example/", "https://b.example/"}, 9);
  ASSERT_EQ(state().window.tabs.size(), 3u);
  EXPECT_EQ(state().window.active_tab, state().window.tabs.back().id);
  EXPECT_TRUE(tab_view(state().window.tabs.back().id).visible);
  EXPECT_FALSE(tab_view(state().window.tabs.front().id).visible);
}

TEST_F(TabsTest, ATabThatCannotBeBuiltConsumesItsIdAndAddsNothing) {
  start();
  native_of(state().window).fail_webviews = true;
  const CreatedTab created = create_content_webview(state(), std::string("https://a.example/"), false);
  EXPECT_FALSE(created.created);
  EXPECT_EQ(created.id, 2u);
  EXPECT_EQ(state().next_tab_id, 3u);
  EXPECT_EQ(state().window.tabs.size(), 1u);
}

// Only the hook: the shell gives the filter no rules yet, so nothing is blocked.
TEST_F(TabsTest, TheRequestFilterHookIsAttachedOnlyWhileABlockingSettingIsOn) {
  start();
  EXPECT_TRUE(tab_view(1).filter_attached);
  state().prefs.block_trackers = false;
  state().prefs.block_ads = false;
  const CreatedTab created = create_content_webview(state(), std::nullopt, true);
  ASSERT_TRUE(created.created);
  EXPECT_FALSE(tab_view(created.id).filter_attached);
  EXPECT_TRUE(find_tab(state().window.tabs, created.id)->is_private);
  EXPECT_TRUE(tab_view(created.id).options.private_mode);
}

TEST(ChromePage, DefinesEveryHookAndPostsReadyAndFrameHello) {
  const std::string page = chrome_page_html();
  for (const char* hook : {"__setTabs", "__setUrl", "__focusUrl", "__autofill", "__setNav", "__setLoading",
                           "__setStar", "__setZoom", "__setPopups", "__setAccount", "__setTheme",
                           "__showFind", "__findCount", "__setFrame", "__setSnap", "__focusMax"})
    EXPECT_NE(page.find(std::string("window.") + hook + " = function"), std::string::npos) << hook;
  EXPECT_NE(page.find("post('ready');"), std::string::npos);
  EXPECT_NE(page.find("post('win:frame-hello');"), std::string::npos);
  EXPECT_NE(page.find("window.__qevEdgeSide = 'top';"), std::string::npos);
  EXPECT_EQ(page.find("/*CHROME_CSS*/"), std::string::npos);
  EXPECT_EQ(page.find("/*CHROME_JS*/"), std::string::npos);
  EXPECT_EQ(page.find("</script>"), page.rfind("</script>"));  // the script cannot end early
}

TEST_F(TabsTest, OnlyTheAnswersSitesOwnOriginKeepsItsStateAcrossNavigations) {
  start({"https://start.example/"});
  struct Case {
    std::string url;
    bool stays;
  } cases[] = {
      {"https://app.example.com/chat?x=1", true},   {"https://app.example.com", true},
      {"https://app.example.com.evil.net/", false}, {"https://app.example.com@evil.net/", false},
      {"https://app.example.com:8443/", false},
  };
  for (const Case& c : cases) {
    Tab& tab = *find_tab(state().window.tabs, 1);
    tab.qev_app = "https://app.example.com";
    tab.qev_target = "app.example.com";
    tab.url = "qev://app.example.com";
    tab.title = "The page before";
    commit(1, c.url);
    const Tab& after = *find_tab(state().window.tabs, 1);
    EXPECT_EQ(after.title, std::nullopt) << c.url;  // a new document, wherever it is
    EXPECT_EQ(after.qev_app.has_value(), c.stays) << c.url;
    EXPECT_EQ(after.qev_target.has_value(), c.stays) << c.url;
    EXPECT_EQ(after.url, c.stays ? "qev://app.example.com" : c.url) << c.url;
  }
}

}  // namespace
}  // namespace velmorin
