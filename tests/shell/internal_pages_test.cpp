// The shell's own pages in tabs: about: routing, the error and not-an-address
// pages with their messages, the site-information panel and links for other
// applications.

#include "shell/tabs/internal_pages.h"

#include "answers/conversation_page.h"
#include "qev/config.h"
#include "shell/chrome/chrome_messages.h"
#include "shell/core/page_seal.h"
#include "shell/tabs/navigation.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

class InternalPagesTest : public ShellTest {
 protected:
  // The tab's document is there: scripts and deliveries run at once.
  FakeWebView& ready_tab(std::uint32_t id) {
    FakeWebView& view = tab_view(id);
    view.post_load(view.current_url.empty() ? "about:blank" : view.current_url, true);
    run();
    return view;
  }
};

TEST_F(InternalPagesTest, AboutAddressesPickTheirPageByTheExactAddress) {
  start();
  show_about_page(state(), 1, "about:shortcuts");
  EXPECT_NE(shell_page(1).find("<table class=\"keys\">"), std::string::npos);
  // The match is exact: other spellings show the version page, and the tab
  // keeps the address it was given.
  for (const std::string url : {"about:nonsense", "About:Shortcuts"}) {
    show_about_page(state(), 1, url);
    const Tab& tab = *find_tab(state().window.tabs, 1);
    EXPECT_EQ(tab.url, url);
    EXPECT_EQ(tab.history.entries.back(), (NavEntry{NavEntryKind::About, url}));
    EXPECT_EQ(shell_page(1).find("<table class=\"keys\">"), std::string::npos) << url;
    EXPECT_NE(shell_page(1).find("About Velmorin"), std::string::npos) << url;
  }
}

TEST_F(InternalPagesTest, SettingsPagesAreDrawnAgainInEveryWindowAndTheCurrentOneStays) {
  start();
  show_about_page(state(), 1, "about:settings");
  post(user_event::OpenWindow{std::string("about:settings"), false});
  post(user_event::OpenWindow{std::string("https://docs.example/"), false});
  ShellState& s = state();
  const std::uint32_t current = s.window.id;
  ASSERT_EQ(s.windows.size(), 2u);
  // The serials the tabs hold now, by tab id, across every window.
  const auto serials = [&] {
    std::map<std::uint32_t, std::uint64_t> by_tab;
    for (const Tab& tab : s.window.tabs) by_tab[tab.id] = tab.load_serial;
    for (const BrowserWindow& window : s.windows)
      for (const Tab& tab : window.tabs) by_tab[tab.id] = tab.load_serial;
    return by_tab;
  };
  const auto before = serials();
  refresh_settings_pages(s);
  const auto after = serials();
  EXPECT_EQ(s.window.id, current);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_GT(after.at(1), before.at(1));
  EXPECT_GT(after.at(2), before.at(2));
  EXPECT_EQ(after.at(3), before.at(3));  // the web page is left alone
  std::vector<Tab> tabs(3);
  tabs[0].id = 4, tabs[0].url = "about:settings";
  tabs[1].id = 5, tabs[1].url = "About:settings";
  tabs[2].id = 6, tabs[2].url = "about:settings";
  EXPECT_EQ(collect_settings_tab_ids(tabs), (std::vector<std::uint32_t>{4, 6}));
}

TEST_F(InternalPagesTest, AFailedLoadShowsItsErrorPageAndTryAgainLoadsTheAddressAgain) {
  start({"http://127.0.0.1:9/"});
  FakeWebView& view = tab_view(1);
  view.post_load_failed("http://127.0.0.1:9/", WebLoadError::Refused);
  run();
  EXPECT_NE(shell_page(1).find("Can\u2019t connect to 127.0.0.1:9"), std::string::npos);
  EXPECT_TRUE(shows_generated_page(state(), 1));
  const std::size_t loads = view.loaded_urls.size();

  // A page that is not the shell's cannot ask for it, nor a blank document
  // without the page's seal.
  const std::string sealed_reload =
      seal_page_message(find_tab(state().window.tabs, 1)->shell_page_secret, "reload");
  view.post_message("reload", "http://127.0.0.1:9/");
  view.post_message("reload", "about:blank");
  view.post_message(sealed_reload, "about:blank", false);
  run();
  EXPECT_EQ(view.loaded_urls.size(), loads);

  view.post_message(sealed_reload, "about:blank");
  run();
  ASSERT_EQ(view.loaded_urls.size(), loads + 1);
  EXPECT_EQ(view.loaded_urls.back(), "http://127.0.0.1:9/");
  EXPECT_TRUE(find_tab(state().window.tabs, 1)->loading);
}

TEST_F(InternalPagesTest, TypedTextPagesRunTheirTextAgainOnReloadAndGoOnlyFromShellPages) {
  start();
  state().prefs.web_search = false;
  show_not_an_address_page(state(), 1, "buy milk");
  const Tab& tab = *find_tab(state().window.tabs, 1);
  EXPECT_EQ(tab.url, "buy milk");
  EXPECT_EQ(tab.history.entries.back(), (NavEntry{NavEntryKind::NotAnAddress, "buy milk"}));
  EXPECT_NE(shell_page(1).find("That isn't an address or a QEV name"), std::string::npos);

  FakeWebView& view = ready_tab(1);
  view.post_message("go:https://shop.example/", "https://evil.example/");
  view.post_message("go:https://shop.example/", "file:///tmp/x.html");
  view.post_message("go:https://shop.example/", "about:blank");
  run();
  EXPECT_TRUE(view.loaded_urls.empty() || view.loaded_urls.back() != "https://shop.example/");
  view.post_message(seal_page_message(tab.shell_page_secret, "go:about:shortcuts"), "about:blank");
  run();
  EXPECT_EQ(find_tab(state().window.tabs, 1)->url, "about:shortcuts");

  // A web page the tab moved on to cannot use "go:", even with the old seal.
  const std::string old_secret = find_tab(state().window.tabs, 1)->shell_page_secret;
  navigate_tab_to(state(), 1, "https://docs.example/", std::nullopt);
  view.post_message(seal_page_message(old_secret, "go:about:settings"), "about:blank");
  run();
  EXPECT_EQ(find_tab(state().window.tabs, 1)->url, "https://docs.example/");
}

TEST_F(InternalPagesTest, TheSiteInfoPanelGoesToTheTabsShellScriptAndItsActionsComeBackFromThere) {
  start({"http://example.com:8080/a"});
  commit(1, "http://example.com:8080/a");
  FakeWebView& view = ready_tab(1);
  const std::size_t scripts_before = view.evaluated.size();
  handle_chrome_message(state(), "site-info:abc");
  ASSERT_FALSE(view.deliveries.empty());
  EXPECT_EQ(view.deliveries.back().first, "site-info");
  EXPECT_NE(view.deliveries.back().second.find("\"left\":120"), std::string::npos);
  EXPECT_NE(view.deliveries.back().second.find("Not secure \u00b7 example.com:8080"), std::string::npos);
  // Nothing is run as a script in the page for it.
  EXPECT_EQ(view.evaluated.size(), scripts_before);

  // The page's own scripts cannot press the panel's buttons.
  view.post_message("site-act:https", "http://example.com:8080/a");
  run();
  EXPECT_EQ(find_tab(state().window.tabs, 1)->url, "http://example.com:8080/a");
  view.post_shell_message("site-act:https", "http://example.com:8080/a");
  run();
  EXPECT_EQ(find_tab(state().window.tabs, 1)->url, "https://example.com:8080/a");
}

// The panel's trust row and the site's Trusted badge name the same registry:
// the one the browser is configured to ask.
TEST_F(InternalPagesTest, TheTrustTextsNameTheConfiguredRegistry) {
  const qev::QevSettings saved = qev::qev_settings();
  qev::QevSettings settings = saved;
  settings.registry_base_url = "https://registry.example.test:8443/registry";
  qev::set_qev_settings(settings);
  start({"https://one.example/"});
  commit(1, "https://one.example/");
  FakeWebView& view = ready_tab(1);
  Tab& tab = *find_tab(state().window.tabs, 1);
  tab.url = "qev://shop";
  tab.qev_target = "shop";
  tab.qev_endpoint = qev::QevEndpoint{"shop", "192.0.2.7", std::nullopt};
  tab.qev_listing = qev::RegistryListing{"active", "verified"};
  handle_chrome_message(state(), "site-info:10");
  ASSERT_FALSE(view.deliveries.empty());
  EXPECT_NE(view.deliveries.back().second.find("vetted by registry.example.test \u2014 granted"),
            std::string::npos)
      << view.deliveries.back().second;

  qev::QevMetadata metadata;
  metadata.site.name = "Shop";
  const std::string page = render_qev_conversation_page(metadata, "shop", *tab.qev_listing);
  EXPECT_NE(page.find("title=\"Vetted by registry.example.test \u2014 trust"), std::string::npos);
  qev::set_qev_settings(saved);
}

TEST_F(InternalPagesTest, OtherSchemesAreAskedAboutOrRefusedAndNeverReachTheEngine) {
  start({"https://shop.example/"});
  FakeWebView& view = ready_tab(1);
  platform_.answers = {true};
  EXPECT_FALSE(view.navigate_from_page("mailto:someone@example.com", true));
  run();
  ASSERT_EQ(platform_.questions.size(), 1u);
  EXPECT_EQ(platform_.questions[0].title, "Open in another app?");
  EXPECT_EQ(
      platform_.questions[0].text,
      "shop.example wants to open a \u201cmailto:\u201d link in another app:\n\nmailto:someone@example.com"
      "\n\nOpen it?");
  EXPECT_EQ(platform_.opened_uris, (std::vector<std::string>{"mailto:someone@example.com"}));

  // A second link straight after is dropped unasked.
  EXPECT_FALSE(view.navigate_from_page("mailto:again@example.com", true));
  run();
  EXPECT_EQ(platform_.questions.size(), 1u);
  EXPECT_EQ(platform_.opened_uris.size(), 1u);

  // A refused scheme gets a notice, no question and no hand-off.
  EXPECT_FALSE(view.navigate_from_page("ms-msdt:/id PCWDiagnostic", true));
  run();
  EXPECT_EQ(platform_.questions.size(), 1u);
  ASSERT_FALSE(toasts(1).empty());
  EXPECT_EQ(toasts(1).back(), "Velmorin doesn't open \u201cms-msdt:\u201d links");
  EXPECT_EQ(platform_.opened_uris.size(), 1u);

  // Web addresses go ahead.
  EXPECT_TRUE(view.navigate_from_page("https://shop.example/next", true));
}

TEST_F(InternalPagesTest, ALinkFromAnInternalPageNamesThisPageAndNoKeepsItClosed) {
  start();
  show_about_page(state(), 1, "about:shortcuts");
  FakeWebView& view = ready_tab(1);
  platform_.answers = {false};
  EXPECT_FALSE(view.navigate_from_page("zoommtg://join?id=1", true));
  run();
  ASSERT_EQ(platform_.questions.size(), 1u);
  EXPECT_TRUE(platform_.questions[0].text.starts_with("This page wants to open a \u201czoommtg:\u201d"));
  EXPECT_TRUE(platform_.opened_uris.empty());
}

}  // namespace
}  // namespace velmorin
