// The colour theme: every window, its chrome and the shell's own pages follow
// the setting; web pages are never touched.

#include <algorithm>

#include "platform/fake/fake_platform.h"
#include "shell/chrome/pref_changes.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

// Checks how a theme change spreads: apply_pref_change is called on a state with loaded tabs, then
// the fake platform is read back for each window's colour scheme, the scripts run in its chrome,
// and the scripts run in its tabs. Tabs must finish loading first, because one still loading gets
// no theme script. Recorded scripts are cleared before each change so that only its own effects
// are counted.
class ThemeTest : public ShellTest {
 protected:
  // Loads each tab's current address to the end, so that it takes scripts.
  void finish_loads(BrowserWindow& window) {
    // The posted loads take effect only once run() has handled them, so a tab is not ready before
    // this returns.
    for (Tab& tab : window.tabs) view_of(tab.webview).post_load(tab.url, true);
    run();
  }
  // Returns the theme scripts in the order they ran. The world check sits in here, so a theme
  // script in the page's own world fails the test even where the caller only compares text.
  static std::vector<std::string> theme_scripts(FakeWebView& view) {
    std::vector<std::string> found;
    for (const auto& e : view.evaluated)
      if (e.script.find("dataset.theme") != std::string::npos) {
        EXPECT_EQ(e.world, ScriptWorld::Shell) << e.script;
        found.push_back(e.script);
      }
    return found;
  }
  static bool ran(FakeWebView& view, std::string_view script) {
    return std::any_of(view.evaluated.begin(), view.evaluated.end(), [&](const FakeWebView::Evaluated& e) {
      return e.script.find(script) != std::string::npos;
    });
  }
};

TEST_F(ThemeTest, ASettingChangeReachesEveryWindowItsChromeAndTheShellsOwnPagesOnly) {
  start({"about:history", "https://web.example/"});
  finish_loads(state().window);
  post(user_event::OpenWindow{std::string("about:settings"), false});
  // By now state().window is the window just opened, so this finishes the second window's tab; the
  // third window's is deliberately left loading.
  finish_loads(state().window);
  // A tab still loading its about: page is left to the page's own writing.
  post(user_event::OpenWindow{std::string("about:bookmarks"), false});
  std::vector<BrowserWindow*> windows = {window_with_id(1), window_with_id(2), window_with_id(3)};
  for (BrowserWindow* window : windows) {
    ASSERT_NE(window, nullptr);
    // Drops what ran while the pages loaded, so the exact comparisons below see only the change to
    // light.
    view_of(window->chrome).evaluated.clear();
    for (Tab& tab : window->tabs) view_of(tab.webview).evaluated.clear();
  }

  apply_pref_change(state(), "theme", "light");

  // Compared as a whole list, so a page given the script twice fails too.
  const std::vector<std::string> light = {"document.documentElement.dataset.theme=\"light\";"};
  for (BrowserWindow* window : windows) {
    EXPECT_EQ(native_of(*window).color_scheme, ColorScheme::Light) << window->id;
    EXPECT_TRUE(ran(view_of(window->chrome), "__setTheme(\"light\")")) << window->id;
  }
  EXPECT_EQ(theme_scripts(view_of(windows[0]->tabs[0].webview)), light);     // about:history
  EXPECT_TRUE(theme_scripts(view_of(windows[0]->tabs[1].webview)).empty());  // the web page
  EXPECT_EQ(theme_scripts(view_of(windows[1]->tabs[0].webview)), light);     // about:settings
  EXPECT_TRUE(theme_scripts(view_of(windows[2]->tabs[0].webview)).empty());  // not ready yet
}

TEST_F(ThemeTest, AnyOtherSettingFollowsTheSystem) {
  start({"about:history"});
  finish_loads(state().window);
  // With a light desktop, "system" has three distinct results: the window keeps
  // ColorScheme::System, the chrome is told the resolved "light", and the page gets the word
  // "system" itself.
  native_of(state().window).desktop_dark = false;
  struct Case {
    std::string setting;
    ColorScheme scheme;
    std::string chrome;
    std::string page;
  } cases[] = {
      {"dark", ColorScheme::Dark, "\"dark\"", "\"dark\""},
      {"system", ColorScheme::System, "\"light\"", "\"system\""},
      {"light", ColorScheme::Light, "\"light\"", "\"light\""},
  };
  for (const Case& c : cases) {
    // Without clearing, the second case would still find the first one's "dark" script and its
    // one-entry comparison would fail.
    chrome().evaluated.clear();
    tab_view(1).evaluated.clear();
    apply_pref_change(state(), "theme", c.setting);
    EXPECT_EQ(native_of(state().window).color_scheme, c.scheme) << c.setting;
    EXPECT_TRUE(ran(chrome(), "__setTheme(" + c.chrome + ")")) << c.setting;
    EXPECT_EQ(theme_scripts(tab_view(1)),
              std::vector<std::string>{"document.documentElement.dataset.theme=" + c.page + ";"})
        << c.setting;
  }
}

}  // namespace
}  // namespace velmorin
