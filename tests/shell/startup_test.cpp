// Start-up on the fake platform: the state it assembles, the first window and
// its webviews, the start-up tabs, and the small threads and the data lock.

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <ostream>
#include <thread>

#include "base/files.h"
#include "shell/main/webview_lock.h"
#include "shell/sync/sync_rounds.h"
#include "shell/window/chrome_updates.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

TEST_F(ShellTest, StartupAssemblesTheStateWithItsFirstWindow) {
  start();
  ShellState& s = state();
  EXPECT_EQ(s.window.id, 1u);
  EXPECT_FALSE(s.window.is_private);
  EXPECT_TRUE(s.windows.empty());
  EXPECT_EQ(s.next_window_id, 2u);
  EXPECT_EQ(s.focused_window_id, 1u);
  EXPECT_EQ(s.next_tab_id, 2u);  // the new-tab page took id 1
  EXPECT_FALSE(s.account);
  EXPECT_FALSE(s.instance_token);
  EXPECT_TRUE(s.closed_tabs.empty());
  EXPECT_TRUE(s.https_only && s.https_only->enabled);
  EXPECT_EQ(s.prefs, default_prefs());
  EXPECT_TRUE(std::filesystem::exists(profile_dir() / "velmorin.db"));
  EXPECT_EQ(s.profile_dir, profile_dir());

  FakeWindow& native = native_of(s.window);
  EXPECT_EQ(native.options.title, "Velmorin");
  EXPECT_FALSE(native.options.decorated);
  EXPECT_EQ(native.options.inner_size, (Size{1280, 840}));
  EXPECT_EQ(native.options.min_size, (Size{520, 360}));
  EXPECT_EQ(s.window.width, 1280);
  EXPECT_EQ(s.window.height, 840);

  FakeWebView& chrome_view = chrome();
  ASSERT_EQ(chrome_view.loaded_html.size(), 1u);
  const auto& [chrome_html, chrome_base] = chrome_view.loaded_html[0];
  EXPECT_NE(chrome_html.find("window.__setTabs"), std::string::npos);
  EXPECT_NE(chrome_html.find("Enter a QEV name or an address, or @site to ask"), std::string::npos);
  EXPECT_EQ(chrome_base, "about:blank");
  EXPECT_TRUE(chrome_view.loaded_urls.empty());
  // Until its page has loaded the chrome's band has the colour of its title bar.
  EXPECT_EQ(chrome_view.options.background, (Color{0x0a, 0x0c, 0x17, 255}));
  EXPECT_EQ(chrome_view.bounds, (Rect{0, 0, 1280, 84}));
  FakeWebView& console = view_of(s.window.console);
  EXPECT_FALSE(console.visible);
  EXPECT_EQ(console.options.bounds, (Rect{0, 840 - 260, 1280, 260}));
  // The console panel runs in the chrome's page process; a tab never shares one with the shell's pages.
  EXPECT_EQ(console.options.share_process_with, s.window.chrome.get());
  EXPECT_EQ(chrome_view.options.share_process_with, nullptr);

  ASSERT_EQ(s.window.tabs.size(), 1u);
  const Tab& tab = s.window.tabs[0];
  EXPECT_EQ(tab.id, 1u);
  EXPECT_EQ(s.window.active_tab, 1u);
  EXPECT_EQ(tab.url, "about:newtab");
  EXPECT_EQ(tab_view(1).bounds, (Rect{0, 84, 1280, 840 - 84}));
  EXPECT_EQ(tab_view(1).options.url, "about:blank");
  EXPECT_EQ(tab_view(1).options.share_process_with, nullptr);
  // The new-tab page is loading; scripts for it wait until it is there.
  EXPECT_FALSE(tab.ready);
  EXPECT_EQ(tab_view(1).loaded_html.size(), 1u);
}

// The chrome page comes right behind the start-up tabs, with the window's
// state written into it, so its first paint already shows the tabs and the
// address; a hostile address cannot end the page's script element.
struct FirstStateCase {
  const char* name;
  const char* url;
  const char* in_state;  // how the address stands in the chrome's script
};

// Test listings show the case's name, not its bytes (which hold pointers).
void PrintTo(const FirstStateCase& c, std::ostream* out) {
  *out << c.name;
}

class ChromeFirstStateTest : public ShellTest, public ::testing::WithParamInterface<FirstStateCase> {};

TEST_P(ChromeFirstStateTest, TheChromePageLoadsBehindTheFirstTabsWithTheirStateInIt) {
  assemble({GetParam().url});
  ShellState& s = state();
  EXPECT_EQ(tab_view(1).loaded_urls, std::vector<std::string>{GetParam().url});
  ASSERT_EQ(chrome().loaded_html.size(), 1u);
  ASSERT_TRUE(s.window.console);
  EXPECT_EQ(view_of(s.window.console).options.share_process_with, s.window.chrome.get());

  const std::string& html = chrome().loaded_html[0].first;
  const auto state_at = html.find(GetParam().in_state);
  ASSERT_NE(state_at, std::string::npos);
  EXPECT_NE(html.find(R"(window.__setTheme&&__setTheme("dark");)"), std::string::npos);
  EXPECT_NE(html.find(R"(window.__setTabs&&__setTabs([{"audio":false,)"), std::string::npos);
  EXPECT_LT(state_at, html.find("post('ready');"));  // before the chrome says it is ready
  EXPECT_EQ(html.find("alert(1)</script>"), std::string::npos);
  // Once per window.
  commit(1, GetParam().url);
  EXPECT_EQ(chrome().loaded_html.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ChromeFirstStateTest,
    ::testing::Values(
        FirstStateCase{"Plain", "https://one.example/",
                       R"(window.__setUrl&&__setUrl("https://one.example/","","");)"},
        FirstStateCase{
            "Hostile", "https://one.example/?q=</script><script>alert(1)</script><!--",
            R"(__setUrl("https://one.example/?q=\u003c/script>\u003cscript>alert(1)\u003c/script>\u003c!--","","");)"}),
    [](const auto& info) { return std::string(info.param.name); });

// From the first frame the window and the chrome's band are in the chrome
// title bar's colour of the theme, not the toolkit's grey.
struct WindowColourCase {
  const char* theme;
  Color strip;
  ColorScheme scheme;
};

// Test listings show the theme, not the case's bytes (which hold a pointer).
void PrintTo(const WindowColourCase& c, std::ostream* out) {
  *out << c.theme;
}

class WindowColourTest : public ShellTest, public ::testing::WithParamInterface<WindowColourCase> {};

TEST_P(WindowColourTest, TheWindowStartsInTheChromesColourOfTheTheme) {
  ASSERT_TRUE(create_dirs(profile_dir()));
  ASSERT_TRUE(write_file_atomically(profile_dir() / "prefs.json",
                                    std::string(R"({"theme": ")") + GetParam().theme + "\"}"));
  assemble({"https://one.example/"});
  const FakeWindow& window = native_of(state().window);
  EXPECT_EQ(window.color_scheme, GetParam().scheme);
  EXPECT_EQ(window.background, GetParam().strip);
  EXPECT_EQ(chrome().background, GetParam().strip);
}

INSTANTIATE_TEST_SUITE_P(
    Themes, WindowColourTest,
    ::testing::Values(WindowColourCase{"dark", Color{0x0a, 0x0c, 0x17, 255}, ColorScheme::Dark},
                      WindowColourCase{"light", Color{0xe9, 0xeb, 0xf3, 255}, ColorScheme::Light},
                      // the fake desktop is dark
                      WindowColourCase{"system", Color{0x0a, 0x0c, 0x17, 255}, ColorScheme::System}),
    [](const auto& info) { return std::string(info.param.theme); });

TEST_F(ShellTest, StartupTakesTheSavedSettings) {
  ASSERT_TRUE(create_dirs(profile_dir()));
  ASSERT_TRUE(
      write_file_atomically(profile_dir() / "prefs.json", R"({"theme": "light", "https_only": false})"));
  start();
  EXPECT_EQ(state().prefs.theme, "light");
  EXPECT_FALSE(state().https_only->enabled);
  // The theme is the window's and the chrome's once the chrome is ready; the
  // web page keeps the engine's own look.
  post(user_event::ChromeMessage{"ready", 1});
  EXPECT_EQ(native_of(state().window).color_scheme, ColorScheme::Light);
}

TEST_F(ShellTest, StartAddressesOpenInCommandLineOrder) {
  start({"https://one.example/", "http://127.0.0.1:8080/two"});
  ShellState& s = state();
  ASSERT_EQ(s.window.tabs.size(), 2u);
  EXPECT_EQ(s.window.tabs[0].url, "https://one.example/");
  EXPECT_EQ(s.window.tabs[1].url, "http://127.0.0.1:8080/two");
  EXPECT_EQ(tab_view(s.window.tabs[0].id).loaded_urls, std::vector<std::string>{"https://one.example/"});
  EXPECT_EQ(tab_view(s.window.tabs[1].id).loaded_urls, std::vector<std::string>{"http://127.0.0.1:8080/two"});
  // Each one became the active tab as it opened: the last one is active and
  // has the keyboard focus; only it is shown.
  EXPECT_EQ(s.window.active_tab, s.window.tabs[1].id);
  EXPECT_GE(tab_view(s.window.tabs[1].id).focus_count, 1);
  EXPECT_FALSE(native_of(s.window).keys_held) << "a page's keys wait for nothing";
  EXPECT_FALSE(tab_view(s.window.tabs[0].id).visible);
  EXPECT_TRUE(tab_view(s.window.tabs[1].id).visible);
  EXPECT_TRUE(s.window.tabs[0].loading && s.window.tabs[1].loading);
  EXPECT_EQ(s.nav_serial, 2u);
}

// A start on the new-tab page is there for an address to be typed: the keys
// typed before the chrome page has come wait for its address field.
TEST_F(ShellTest, AStartOnTheNewTabPageKeepsTheKeysForTheAddressField) {
  start({"about:newtab"});
  ASSERT_EQ(state().window.tabs.size(), 1u);
  EXPECT_TRUE(native_of(state().window).keys_held);
  post(user_event::ChromeMessage{"ready", state().window.id});
  bool focused = false;
  for (const auto& call : chrome().evaluated) focused |= call.script == "window.__focusUrl&&__focusUrl();";
  EXPECT_TRUE(focused) << "the address field never took the focus";
  EXPECT_FALSE(native_of(state().window).keys_held);
}

TEST_F(ShellTest, TheChromesReadyMessageBringsTheWholeState) {
  start({"https://one.example/"});
  take_chrome_scripts();
  post(user_event::ChromeMessage{"ready", 1});
  EXPECT_TRUE(state().window.chrome_ready);
  // The theme, then the tabs and the active tab's state in one script, so
  // that the chrome never paints half of it.
  const auto scripts = take_chrome_scripts();
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0], "window.__setTheme&&__setTheme(\"dark\");");
  EXPECT_TRUE(scripts[1].starts_with("window.__setTabs&&__setTabs([{\"audio\":false,"));
  // The first page is not in yet: the chip vouches for nothing.
  EXPECT_NE(scripts[1].find("window.__setUrl&&__setUrl(\"https://one.example/\",\"\",\"\");"),
            std::string::npos);
  EXPECT_NE(scripts[1].find("window.__setAccount&&__setAccount(false,\"\");"), std::string::npos);
  EXPECT_EQ(native_of(state().window).title, "one.example \u2014 Velmorin");
}

// The chrome's "system" theme is the desktop's look as the window sees it:
// the engine offers its pages the light look whatever the desktop's.
TEST_F(ShellTest, TheSystemThemeReachesTheChromeAsTheDesktopsLook) {
  ASSERT_TRUE(create_dirs(profile_dir()));
  ASSERT_TRUE(write_file_atomically(profile_dir() / "prefs.json", R"({"theme": "system"})"));
  start({"https://one.example/"});
  for (const bool desktop_dark : {true, false}) {
    native_of(state().window).desktop_dark = desktop_dark;
    take_chrome_scripts();
    post(user_event::ChromeMessage{"ready", 1});
    const auto scripts = take_chrome_scripts();
    ASSERT_FALSE(scripts.empty());
    EXPECT_EQ(scripts[0], desktop_dark ? "window.__setTheme&&__setTheme(\"dark\");"
                                       : "window.__setTheme&&__setTheme(\"light\");");
    EXPECT_EQ(native_of(state().window).color_scheme, ColorScheme::System);
  }
}

TEST(WebViewDataLock, AMissingOrUnheldLockFileIsFreeAndAHeldOneIsNot) {
  TempDir dir;
  EXPECT_FALSE(probe_webview_data_lock(dir.path()));
  ASSERT_TRUE(create_dirs(dir.path() / "EBWebView"));
  ASSERT_TRUE(write_file_atomically(dir.path() / "EBWebView" / "lockfile", ""));
  EXPECT_FALSE(probe_webview_data_lock(dir.path()));  // left behind by a crash
  {
    auto held = hold_webview_data_lock(dir.path());
    ASSERT_TRUE(held);
    EXPECT_TRUE(probe_webview_data_lock(dir.path()));
    EXPECT_FALSE(hold_webview_data_lock(dir.path()));
  }
  EXPECT_FALSE(probe_webview_data_lock(dir.path()));
}

// Counts the opens of one file: each probe of the waiting side opens the lock file once.
class OpenCounter {
 public:
  explicit OpenCounter(const std::filesystem::path& file) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, file.c_str(), IN_OPEN);
  }
  ~OpenCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Waits until `count` opens were seen, at most `limit`.
  bool wait_for_opens(int count, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int seen = 0;
    while (seen < count) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd entry{fd_, POLLIN, 0};
      if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
      alignas(inotify_event) char buffer[4096];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_OPEN) ++seen;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return true;
  }

 private:
  int fd_;
};

TEST(WebViewDataLock, TheWaitLastsWhileTheLockIsHeldAndEndsWhenItIsFreed) {
  TempDir dir;
  auto held = hold_webview_data_lock(dir.path());
  ASSERT_TRUE(held);
  OpenCounter probes(dir.path() / "EBWebView" / "lockfile");
  std::atomic<bool> returned{false};
  auto waiter = std::async(std::launch::async, [&] {
    const bool freed = wait_webview_data_unlocked(dir.path(), std::chrono::seconds(60));
    returned = true;
    return freed;
  });
  // Three probes: the waiter found the lock held and went on waiting, twice.
  EXPECT_TRUE(probes.wait_for_opens(3, std::chrono::seconds(10))) << "the wait stopped probing";
  EXPECT_FALSE(returned) << "the wait returned while the lock was held";
  held->reset();
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the wait went on after the lock was freed";
  EXPECT_TRUE(waiter.get());
}

TEST(WebViewDataLock, AWaitForALockThatStaysHeldEndsAtItsLimitWithoutTheFolder) {
  TempDir dir;
  auto held = hold_webview_data_lock(dir.path());
  ASSERT_TRUE(held);
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_FALSE(wait_webview_data_unlocked(dir.path(), std::chrono::milliseconds(300)));
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(300));
  auto claimed = claim_webview_data(dir.path(), std::chrono::milliseconds(300));
  ASSERT_FALSE(claimed);
  EXPECT_NE(claimed.error().message.find("another Velmorin process"), std::string::npos);
  held->reset();
  EXPECT_TRUE(claim_webview_data(dir.path(), std::chrono::milliseconds(300)));
}

FakeWebEngine& engine_of(ShellState& state) {
  return static_cast<FakeWebEngine&>(*state.web_context);
}

TEST_F(ShellTest, TheEngineKeepsItsDataInTheProfileWhenTheFolderIsFree) {
  start();
  EXPECT_EQ(engine_of(state()).options.data_dir, (profile_dir() / "WebView2" / "data").string());
  EXPECT_EQ(engine_of(state()).options.cache_dir, (profile_dir() / "WebView2" / "cache").string());
  EXPECT_TRUE(probe_webview_data_lock(profile_dir() / "WebView2")) << "held for the whole run";
}

// Takes the whole wait (10 s): two engines on one data folder would corrupt it.
TEST_F(ShellTest, AnEngineFolderThatStaysLockedGivesAnEngineThatKeepsNothingOnDisk) {
  auto other_process = hold_webview_data_lock(profile_dir() / "WebView2");
  ASSERT_TRUE(other_process);
  start();
  EXPECT_TRUE(engine_of(state()).options.data_dir.empty());
  EXPECT_TRUE(engine_of(state()).options.cache_dir.empty());
  EXPECT_EQ(state().window.id, 1u) << "the window still opens";
}

TEST(BackgroundThreads, TheTickerPostsTicksUntilTheLoopHasEnded) {
  FakePlatform platform;
  ShellProxy proxy(platform.loop().proxy());
  std::atomic<int> ticks = 0;
  proxy.set_handler([&](UserEvent event) {
    if (std::holds_alternative<user_event::Tick>(event.kind)) ++ticks;
  });
  std::thread ticker([proxy] { run_ticker_thread(proxy, std::chrono::milliseconds(5)); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ticks < 3 && std::chrono::steady_clock::now() < deadline) {
    platform.fake_loop().run_until_idle();
    std::this_thread::yield();
  }
  EXPECT_GE(ticks, 3);
  platform.loop().quit(0);
  ticker.join();  // ends at its first failed post
}

TEST(BackgroundThreads, TheMenuForwarderTurnsChoicesIntoMenuCommands) {
  FakePlatform platform;
  ShellProxy proxy(platform.loop().proxy());
  std::vector<std::string> got;
  proxy.set_handler([&](UserEvent event) {
    if (auto* m = std::get_if<user_event::MenuCommand>(&event.kind)) got.push_back(m->id);
  });
  platform.menu_events().push("new-tab");
  platform.menu_events().push("devconsole");
  platform.menu_events().close();
  run_menu_forwarder_thread(platform.menu_events(), proxy);
  platform.fake_loop().run_until_idle();
  EXPECT_EQ(got, (std::vector<std::string>{"new-tab", "devconsole"}));
}

}  // namespace
}  // namespace velmorin
