// The browser's commands from where a person gives them, on the real browser:
// shortcuts typed with real key presses in a web page, the application menu
// opened from the chrome's menu button, the console panel with a page's logs
// and code run in the page, and the star in the address bar.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browser_in_use.h"
#include "storage/storage.h"

namespace velmorin::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kConsoleHeight = 260;  // the open panel in a window of the default height
constexpr int kChromeHeight = 84;    // where the page starts, with the find bar closed
// From the top of the menu's pop-up window to the middle of its first item.
constexpr int kMenuFirstItemOffset = 40;

// A page that logs on load and on every click, and on every click also tries
// the shortcuts' and the console's vocabulary from its own scripts.
constexpr char kLoggingPage[] = R"(<!doctype html><html><head><title>Logging page</title></head>
<body style="height:100vh;margin:0">Logging page<script>
console.log('page loaded');
document.addEventListener('click', function () {
  try { window.ipc.postMessage('key:closetab'); } catch (e) {}
  try { window.ipc.postMessage('console-result:{"ok":false,"value":"forged"}'); } catch (e) {}
  console.log('page clicked');
});
</script></body></html>)";

// A page whose frames take its top 400 pixels, where click_into_page lands;
// below them the page's own document.
std::string framed_page(const std::string& title, const std::string& frames) {
  return "<!doctype html><html><head><title>" + title +
         "</title><style>body{margin:0} iframe{border:0;height:400px;vertical-align:top}</style>"
         "</head><body>" +
         frames + "<p>" + title + "</p></body></html>";
}

// Reports the keys its document is given: Escape, x, and any chord of Ctrl
// or Alt or F-key, which only shortcuts are in these tests.
constexpr char kKeyReporter[] = R"(<script>
document.addEventListener('keydown', function (e) {
  if (/^(Control|Alt|Shift|Meta)$/.test(e.key)) return;
  var seen = e.key === 'Escape' ? 'escape' : e.key === 'x' ? 'x' :
      e.ctrlKey || e.altKey || /^F[0-9]+$/.test(e.key) ? 'chord' : '';
  if (seen) new Image().src = '/seen-' + seen;
}, true);
document.addEventListener('mousedown', function () {
  new Image().src = '/seen-click?' + Date.now() + Math.random();
}, true);
</script>)";

// A field as big as its document. The focused field asks for a background
// image, which shows the test that the click reached it, even where no
// script runs.
constexpr char kFieldStyle[] = R"(<style>
html,body{margin:0;height:100%}
input{box-sizing:border-box;width:100%;height:100%;border:0;font-size:32px}
input:focus{background-image:url(/frame-focused)}
</style>)";

// A frame that is all field.
std::string field_frame() {
  return std::string("<!doctype html><html><head>") + kFieldStyle +
         "</head><body><input aria-label=\"field\">" + kKeyReporter + "</body></html>";
}

// A frame of text only: a click focuses its document.
std::string body_frame() {
  return std::string(R"(<!doctype html><html><body style="height:100%;margin:0">frame body
<script>window.addEventListener('focus', function () { new Image().src = '/frame-focused'; });</script>)") +
         kKeyReporter + "</body></html>";
}

// A frame that, when its page asks, tries every way its scripts can reach to
// post the shell's shortcuts (its own channel, the parent's, the engine's
// handlers, synthetic key presses into itself and its parent), then says so.
constexpr char kForgingFrame[] = R"(<!doctype html><html><body>forging frame<script>
var who = location.search.slice(1);
function attempt(f) { try { f(); } catch (e) {} }
window.addEventListener('message', function () {
  ['key:reload', 'key:newtab'].forEach(function (m) {
    attempt(function () { window.ipc.postMessage(m); });
    attempt(function () { window.webkit.messageHandlers.ipc.postMessage(m); });
    attempt(function () { parent.ipc.postMessage(m); });
    attempt(function () { parent.webkit.messageHandlers.ipc.postMessage(m); });
    attempt(function () { top.postMessage(m, '*'); });
  });
  [{key: 'r', ctrlKey: true}, {key: 'F5'}, {key: 't', ctrlKey: true}].forEach(
    function (press) {
      press.bubbles = true;
      press.cancelable = true;
      [window, document, document.body].forEach(function (target) {
        attempt(function () { target.dispatchEvent(new KeyboardEvent('keydown', press)); });
      });
      attempt(function () { parent.document.dispatchEvent(new parent.KeyboardEvent('keydown', press)); });
    });
  new Image().src = '/forged?' + who;
});
new Image().src = '/ready?' + who;
</script></body></html>)";

// Asks every frame to forge when F is typed into the page's own document.
constexpr char kForgeOnF[] = R"(<script>
document.addEventListener('keydown', function (e) {
  if (e.key !== 'f') return;
  for (var i = 0; i < frames.length; ++i) frames[i].postMessage('forge', '*');
});
</script>)";

class Commands : public BrowserInUse {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BrowserInUse::SetUp());
    serve_page("/first", titled_page("First page"));
    serve_page("/second", titled_page("Second page"));
    serve_page("/logs", kLoggingPage);
  }

  void press(const std::string& keys) {
    ASSERT_EQ(run_xdotool(screen_.name(), {"key", "--clearmodifiers", keys}), 0) << keys;
  }

  // A real click into the web page under the chrome, which gives it the keyboard.
  void click_into_page() { click_in_window(kWindowWidth / 2, 300); }

  // Requests for `path` whatever their query: a page's reports carry a
  // changing one so that none is answered from the cache.
  int hits(const std::string& path) const {
    int count = 0;
    for (const std::string& target : server_.requests())
      count += target == path || target.starts_with(path + "?");
    return count;
  }
  bool wait_for_hits(const std::string& path, int count, std::chrono::milliseconds limit = 30s) {
    return wait_until([&] { return hits(path) >= count; }, limit);
  }

  // A real click into the page's own document, below its frames.
  void click_below_frames() { click_in_window(kWindowWidth / 2, 700); }

  // Whether the browser's window has its framed size again.
  bool window_framed(const TopLevel& framed) {
    return wait_until(
        [&] {
          for (const TopLevel& top : top_levels(screen_.display()))
            if (top.id == framed.id) return top.width == framed.width && top.height == framed.height;
          return false;
        },
        10s);
  }
  // Whether the page got the full screen as the browser gives it: the
  // chrome out of the way, the page's view the whole window. The display has
  // no window manager to grow the window itself.
  bool page_has_whole_window(const TopLevel& window, std::size_t after) {
    return page_view_has_size(window.width, window.height, after);
  }
  // Whether the page reported its view's size as `width` x `height`
  // ("/size?WIDTHxHEIGHT&...") after the server's first `after` requests.
  bool page_view_has_size(int width, int height, std::size_t after) {
    const std::string size = "/size?" + std::to_string(width) + "x" + std::to_string(height) + "&";
    const auto reported = [&] {
      const std::vector<std::string> requests = server_.requests();
      for (std::size_t i = after; i < requests.size(); ++i)
        if (requests[i].starts_with(size)) return true;
      return false;
    };
    if (wait_until(reported, 10s)) return true;
    for (const std::string& target : server_.requests())
      if (target.starts_with("/size?")) std::cerr << "the page's size: " << target << "\n";
    return false;
  }

  // The screen's pixels in a rectangle of the window.
  std::vector<std::uint8_t> pixels(int x, int y, int width, int height) {
    const Screenshot shot = take_screenshot(screen_.display());
    std::vector<std::uint8_t> out;
    for (int row = window_.y + y; row < window_.y + y + height && row < shot.height; ++row) {
      const auto start =
          shot.rgb.begin() + (static_cast<std::ptrdiff_t>(row) * shot.width + window_.x + x) * 3;
      out.insert(out.end(), start, start + std::min(width, shot.width - window_.x - x) * 3);
    }
    return out;
  }

  // How many pixels of a rectangle of the window are within `tolerance` of
  // `color` (0xRRGGBB).
  int count_near(int x, int y, int width, int height, std::uint32_t color, int tolerance) {
    const Screenshot shot = take_screenshot(screen_.display());
    return static_cast<int>(shot.share_near(window_.x + x, window_.y + y, width, height, color, tolerance) *
                                width * height +
                            0.5);
  }

  // Whether the console panel's list shows an entry of a kind: each kind's
  // badge has a solid background of its own (its colour over the panel's).
  bool console_shows(std::uint32_t badge_background) {
    const int list_top = window_.height - kConsoleHeight + 34;  // below the panel's header
    return count_near(0, list_top, 80, window_.height - list_top, badge_background, 3) >= 200;
  }

  void quit_with_close_button(int tab_count) {
    click("#btn-close", tab_count);
    ASSERT_TRUE(wait_until([&] { return !browser_->running(); }, 30s)) << "the browser did not quit";
    EXPECT_EQ(browser_->exit_status(), 0);
  }
};

TEST_F(Commands, ShortcutsTypedInAWebPageReachTheShell) {
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/first")}, "First page \u2014 Velmorin"));
  ASSERT_TRUE(wait_for_requests("/first", 1));

  click_into_page();
  press("ctrl+t");
  ASSERT_TRUE(wait_for_window_title("Velmorin")) << "Ctrl+T opened no active tab: " << window_title();
  type_into_address_bar(server_.url("/second"), 2);
  ASSERT_TRUE(wait_for_window_title("Second page \u2014 Velmorin")) << window_title();

  click_into_page();
  press("ctrl+w");
  ASSERT_TRUE(wait_for_window_title("First page \u2014 Velmorin"))
      << "Ctrl+W kept the tab: " << window_title();

  click_into_page();
  press("F5");
  EXPECT_TRUE(wait_for_requests("/first", 2)) << "F5 did not reload the page";
  click_into_page();
  press("ctrl+r");
  EXPECT_TRUE(wait_for_requests("/first", 3)) << "Ctrl+R did not reload the page";
  EXPECT_EQ(server_.request_count("/second"), 1);
  EXPECT_TRUE(browser_->running());
}

// The browser's own pages take the shortcuts too, each once, also on a page
// that replaced another of them.
TEST_F(Commands, ShortcutsTypedInTheBrowsersOwnPagesReachTheShellOnce) {
  ASSERT_NO_FATAL_FAILURE(open_browser("", {}, "Velmorin"));
  type_into_address_bar("about:settings", 1);
  ASSERT_TRUE(wait_for_window_title("Settings \u2014 Velmorin")) << window_title();

  click_into_page();
  press("ctrl+t");
  ASSERT_TRUE(wait_for_window_title("Velmorin")) << "Ctrl+T opened no active tab: " << window_title();
  click_into_page();
  press("ctrl+w");
  // One tab was opened: closing it shows the settings page again.
  EXPECT_TRUE(wait_for_window_title("Settings \u2014 Velmorin")) << window_title();
}

// A frame's page posts what it likes through whatever its scripts reach, and
// fakes key presses: no tab opens or reloads. Real shortcuts typed
// afterwards come from the same page process, so whatever the frames posted
// has been taken by then.
TEST_F(Commands, AFramesScriptsCannotPostTheShortcuts) {
  const std::vector<std::pair<std::string, std::string>> frames{
      {"same-origin", server_.url("/forging-frame?same-origin")},
      {"cross-origin", server_.url("/forging-frame?cross-origin", "localhost")},
      {"sandboxed", server_.url("/forging-frame?sandboxed", "localhost")}};
  std::string markup;
  for (const auto& [name, url] : frames)
    markup += "<iframe src=\"" + url + "\"" + (name == "sandboxed" ? " sandbox=\"allow-scripts\"" : "") +
              "></iframe>";
  serve_page("/forging-frame", kForgingFrame);
  serve_page("/forging", framed_page("Forging page", markup + kForgeOnF));
  ASSERT_NO_FATAL_FAILURE(
      open_browser("", {server_.url("/second"), server_.url("/forging")}, "Forging page \u2014 Velmorin"));
  for (const auto& frame : frames)
    ASSERT_TRUE(wait_for_requests("/ready?" + frame.first, 1)) << frame.first << " frame did not load";
  // To the first tab and back with the page's own document focused; the tab
  // strip then looks as it must after the frames have had their go.
  const auto first_tab_and_back = [&] {
    click_below_frames();
    press("ctrl+1");
    ASSERT_TRUE(wait_for_window_title("Second page \u2014 Velmorin")) << window_title();
    click_into_page();
    press("ctrl+2");
    ASSERT_TRUE(wait_for_window_title("Forging page \u2014 Velmorin")) << window_title();
    move_pointer_to_page();
  };
  // Where a third tab would be drawn (the tabs' icons change as their
  // pages' icons load, so the strip is not compared whole).
  const auto third_tab = chrome_layout().box("#tabs .tab:nth-child(3)", 3);
  ASSERT_TRUE(third_tab);
  const auto third_tabs_place = [&] {
    return pixels(third_tab->x, third_tab->y, third_tab->width, third_tab->height);
  };
  ASSERT_NO_FATAL_FAILURE(first_tab_and_back());
  const std::vector<std::uint8_t> two_tabs = third_tabs_place();

  click_below_frames();
  press("f");
  for (const auto& frame : frames)
    ASSERT_TRUE(wait_for_requests("/forged?" + frame.first, 1)) << frame.first << " frame did not forge";
  ASSERT_NO_FATAL_FAILURE(first_tab_and_back());
  EXPECT_TRUE(third_tabs_place() == two_tabs) << "a tab was opened";
  EXPECT_EQ(server_.request_count("/forging"), 1) << "the page was reloaded";
}

// A page that holds its process for a while from a click: its process
// answers no key meanwhile. The loop says when it starts (the request is
// made before the loop) and when it ends.
std::string busy_page(std::chrono::seconds hold) {
  return R"(<!doctype html><html><head><title>Busy page</title></head>
<body style="height:100vh;margin:0">Busy page<script>
document.addEventListener('click', function () {
  var started = new XMLHttpRequest();
  started.open('GET', '/busy-started', false);
  started.send();
  var end = Date.now() + )" +
         std::to_string(std::chrono::milliseconds(hold).count()) + R"(;
  while (Date.now() < end) {}
  new Image().src = '/busy-ended';
});
</script></body></html>)";
}

// What counts is that the commands act while the page still holds its
// process, not how fast: the loop outlasts every wait here, and the page
// says when it ends.
TEST_F(Commands, NewTabAndCloseTabActOverAPageWhoseProcessIsBusy) {
  serve_page("/busy", busy_page(120s));
  serve_page("/busy-started", "");
  ASSERT_NO_FATAL_FAILURE(
      open_browser("", {server_.url("/second"), server_.url("/busy")}, "Busy page \u2014 Velmorin"));
  click_into_page();
  ASSERT_TRUE(wait_for_requests("/busy-started", 1)) << "the page's loop did not start";

  press("ctrl+t");
  ASSERT_TRUE(wait_for_window_title("Velmorin", 20s))
      << "Ctrl+T waited for the busy page: " << window_title();
  press("ctrl+w");
  ASSERT_TRUE(wait_for_window_title("Busy page \u2014 Velmorin", 20s)) << window_title();
  click_into_page();
  press("ctrl+w");
  EXPECT_TRUE(wait_for_window_title("Second page \u2014 Velmorin", 20s))
      << "Ctrl+W waited for the busy page: " << window_title();
  EXPECT_EQ(server_.request_count("/busy-ended"), 0) << "the loop ended before the commands acted";
}

// How a page holds its process, each saying when the hold starts (the
// request is made before it) and when it ends.
struct ProcessHold {
  enum Kind { LoopFromClick, ConfirmFromClick, ConfirmOnLoad };
  enum Opening { CtrlT, PlusButton };
  std::string name;
  Kind kind = LoopFromClick;
  Opening opening = CtrlT;
  bool typed_on_other_host = false;  // else on the blocked page's own host and port
  // The blocked page was typed into a new tab beside another page, so its
  // process first held a new-tab page; else it is the one tab the browser opened.
  bool reached_from_new_tab = false;
  friend void PrintTo(const ProcessHold& hold, std::ostream* out) { *out << hold.name; }
};

// A confirm() holds its page's process until answered, which no one does here.
std::string confirming_page(bool on_load) {
  const std::string hold =
      "var started = new XMLHttpRequest(); started.open('GET', '/busy-started', false); started.send();"
      "confirm('Stay on this page?'); new Image().src = '/busy-ended';";
  return std::string(
             "<!doctype html><html><head><title>Busy page</title></head>"
             "<body style=\"height:100vh;margin:0\">Busy page<script>") +
         (on_load ? hold : "document.addEventListener('click', function () {" + hold + "});") +
         "</script></body></html>";
}

class NewTabOverABlockedPage : public Commands, public ::testing::WithParamInterface<ProcessHold> {
 protected:
  // The page's part of the window, below the chrome.
  int content_top() const { return kChromeHeight + 8; }
  int content_height() const { return window_.height - kChromeHeight - 16; }

  // What the page's part of the window shows, as shares of its pixels: the
  // blocked page's white (dimmed under the engine's dialog), the dialog's
  // own colour, and the accent of the new-tab page's "Go" button, which
  // neither the blocked page nor an empty view has.
  struct ContentLook {
    double page = 0;
    double dialog = 0;
    double accent = 0;
  };
  ContentLook content_look() {
    const Screenshot shot = take_screenshot(screen_.display());
    const int x = window_.x, y = window_.y + content_top(), height = content_height();
    return {shot.share_near(x, y, kWindowWidth, height, 0xffffff, 8) +
                shot.share_near(x, y, kWindowWidth, height, 0x7f7f7f, 8),
            shot.share_near(x, y, kWindowWidth, height, 0xf6f5f4, 4),
            shot.share_near(x, y, kWindowWidth, height, 0x818cf8, 24)};
  }
  // The page fills the view, or its dialog stands over a page not drawn yet.
  bool shows_blocked_page() {
    const ContentLook look = content_look();
    return look.page > 0.9 || look.dialog > 0.05;
  }
  // The new-tab page is drawn, with nothing of the blocked page.
  bool shows_new_tab_page() {
    const ContentLook look = content_look();
    return look.accent * kWindowWidth * content_height() >= 100 && look.page + look.dialog < 0.01;
  }
};

// Ctrl+T or the "+" button over a page whose process is held: the new tab
// shows its own page, not the held one, and loads what is typed into it
// while the other page still holds its process, on that page's site or
// another.
TEST_P(NewTabOverABlockedPage, ShowsItsOwnPageAndLoadsWhatIsTypedMeanwhile) {
  const ProcessHold& hold = GetParam();
  LoopbackHttpServer other_host("127.0.0.2");
  other_host.set_answer("/typed",
                        {.body = titled_page("Typed page"), .headers = {{"Cache-Control", "no-store"}}});
  serve_page("/typed", titled_page("Typed page"));
  // A loop that outlasts the checks even on a slow machine.
  serve_page("/busy", hold.kind == ProcessHold::LoopFromClick
                          ? busy_page(180s)
                          : confirming_page(hold.kind == ProcessHold::ConfirmOnLoad));
  serve_page("/busy-started", "");

  if (hold.kind == ProcessHold::ConfirmOnLoad) {
    // The held page has not told its title: the tab is named by its address.
    start_browser("", {server_.url("/busy")});
    ASSERT_TRUE(wait_for_requests("/busy-started", 1, 60s)) << "the page did not ask";
    const std::string address = server_.url("").substr(std::string("http://").size());
    ASSERT_TRUE(wait_for_window_title(address + " \u2014 Velmorin", 60s)) << window_title();
    ASSERT_TRUE(wait_for_address_field(1)) << "the chrome page is not drawn";
  } else if (hold.reached_from_new_tab) {
    ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/second")}, "Second page \u2014 Velmorin"));
    press("ctrl+t");
    ASSERT_TRUE(wait_for_window_title("Velmorin")) << "no new tab: " << window_title();
    ASSERT_NO_FATAL_FAILURE(type_into_focused_address_bar(server_.url("/busy"), 2));
    ASSERT_TRUE(wait_for_window_title("Busy page \u2014 Velmorin")) << window_title();
    click_into_page();
    ASSERT_TRUE(wait_for_requests("/busy-started", 1)) << "the page's hold did not start";
  } else {
    ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/busy")}, "Busy page \u2014 Velmorin"));
    click_into_page();
    ASSERT_TRUE(wait_for_requests("/busy-started", 1)) << "the page's hold did not start";
  }
  ASSERT_TRUE(wait_until([&] { return shows_blocked_page(); }, 60s))
      << "the blocked page is not on the screen";

  const int tabs = hold.reached_from_new_tab ? 2 : 1;
  if (hold.opening == ProcessHold::CtrlT)
    press("ctrl+t");
  else
    ASSERT_NO_FATAL_FAILURE(click("#new-tab", tabs));
  ASSERT_TRUE(wait_for_window_title("Velmorin")) << "no new tab: " << window_title();
  EXPECT_TRUE(wait_until([&] { return shows_new_tab_page(); }, 60s))
      << "the new tab does not show the new-tab page";

  const std::string typed = hold.typed_on_other_host ? other_host.url("/typed") : server_.url("/typed");
  ASSERT_NO_FATAL_FAILURE(type_into_focused_address_bar(typed, tabs + 1));
  ASSERT_TRUE(wait_for_window_title("Typed page \u2014 Velmorin"))
      << "the typed address did not load: " << window_title();
  EXPECT_EQ(server_.request_count("/busy-ended"), 0) << "the hold ended before the typed page showed";
}

INSTANTIATE_TEST_SUITE_P(
    EveryHold, NewTabOverABlockedPage,
    ::testing::Values(
        ProcessHold{"LoopCtrlTSameSite", ProcessHold::LoopFromClick, ProcessHold::CtrlT, false},
        ProcessHold{"LoopPlusOtherHost", ProcessHold::LoopFromClick, ProcessHold::PlusButton, true},
        ProcessHold{"ConfirmFromClickCtrlTOtherHost", ProcessHold::ConfirmFromClick, ProcessHold::CtrlT,
                    true},
        ProcessHold{"ConfirmFromClickPlusSameSite", ProcessHold::ConfirmFromClick, ProcessHold::PlusButton,
                    false},
        ProcessHold{"ConfirmOnLoadCtrlTSameSite", ProcessHold::ConfirmOnLoad, ProcessHold::CtrlT, false},
        ProcessHold{"ConfirmOnLoadPlusOtherHost", ProcessHold::ConfirmOnLoad, ProcessHold::PlusButton, true},
        ProcessHold{"ConfirmFromClickInATypedTabCtrlTSameSite", ProcessHold::ConfirmFromClick,
                    ProcessHold::CtrlT, false, true},
        ProcessHold{"LoopInATypedTabPlusSameSite", ProcessHold::LoopFromClick, ProcessHold::PlusButton, false,
                    true}),
    [](const auto& info) { return info.param.name; });

// A page in its own full screen hides the address bar; Ctrl+L brings it back
// with the keyboard focus, and the address typed there loads.
TEST_F(Commands, CtrlLLeavesAPagesFullScreenForTheAddressBar) {
  serve_page("/full", R"(<!doctype html><html><head><title>Full page</title></head>
<body style="height:100vh;margin:0">Full page<script>
document.addEventListener('click', function () { document.documentElement.requestFullscreen(); });
document.addEventListener('fullscreenchange', function () {
  new Image().src = document.fullscreenElement ? '/full-on' : '/full-off';
});
</script></body></html>)");
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/full")}, "Full page \u2014 Velmorin"));
  const TopLevel framed = window_;
  click_into_page();
  ASSERT_TRUE(wait_for_requests("/full-on", 1)) << "the page did not go full screen";

  press("ctrl+l");
  EXPECT_TRUE(wait_for_requests("/full-off", 1, 30s)) << "the page kept its full screen";
  ASSERT_TRUE(wait_until(
      [&] {
        for (const TopLevel& top : top_levels(screen_.display()))
          if (top.id == framed.id) return top.width == framed.width && top.height == framed.height;
        return false;
      },
      10s))
      << "the window did not come back from full screen";
  ASSERT_NO_FATAL_FAILURE(type_into_focused_address_bar(server_.url("/second"), 1));
  EXPECT_TRUE(wait_for_window_title("Second page \u2014 Velmorin", 30s)) << window_title();
}

// A page that goes full screen on a click and asks for it again every 100 ms
// once out; it reports its start, each change, each request turned down, and
// every key it is typed (but the browser's shortcuts, which never reach it).
constexpr char kFullScreenAgainPage[] = R"(<!doctype html><html><head><title>Full page</title></head>
<body style="height:100vh;margin:0">Full page<script>
new Image().src = '/asking?' + Date.now();
function ask() {
  var asked = document.documentElement.requestFullscreen();
  if (asked) asked.catch(function () { new Image().src = '/refused?' + Date.now() + Math.random(); });
}
document.addEventListener('click', ask);
setInterval(function () { if (!document.fullscreenElement) ask(); }, 100);
document.addEventListener('fullscreenchange', function () {
  new Image().src = (document.fullscreenElement ? '/full-on?' : '/full-off?') + Date.now();
});
document.addEventListener('keydown', function (e) {
  if (e.key.length === 1 && !e.ctrlKey && !e.altKey) new Image().src = '/page-key?' + e.key + Date.now();
}, true);
addEventListener('resize', function () {
  new Image().src = '/size?' + innerWidth + 'x' + innerHeight + '&' + Date.now();
});
</script></body></html>)";

// How the browser takes the full screen from the page: the keys, in order.
struct FullScreenTaken {
  std::string name;
  std::vector<std::string> keys;
  friend void PrintTo(const FullScreenTaken& taken, std::ostream* out) { *out << taken.name; }
};

class FullScreenTakenBack : public Commands, public ::testing::WithParamInterface<FullScreenTaken> {
 protected:
  // Opens the page, lets a click put it in full screen and takes the screen
  // from it as the row says; done once the page's tab is shown again in a
  // framed window.
  void take_full_screen_from_the_page() {
    serve_page("/full", kFullScreenAgainPage);
    ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/full")}, "Full page \u2014 Velmorin"));
    const TopLevel framed = window_;
    click_into_page();
    ASSERT_TRUE(wait_for_hits("/full-on", 1)) << "the page did not go full screen";
    for (const std::string& keys : GetParam().keys) {
      press(keys);
      // A new tab's page is in front before the next key: the keys go on to it.
      if (keys == "ctrl+t") {
        ASSERT_TRUE(wait_for_window_title("Velmorin", 30s)) << window_title();
      }
    }
    ASSERT_TRUE(wait_for_window_title("Full page \u2014 Velmorin", 30s)) << window_title();
    ASSERT_TRUE(wait_for_hits("/full-off", 1, 30s)) << "the page kept its full screen";
    ASSERT_TRUE(window_framed(framed)) << "the window did not come back from full screen";
    framed_ = framed;
  }
  TopLevel framed_;
  int tab_count() const { return GetParam().keys.front() == "ctrl+t" ? 2 : 1; }
};

// Once the browser took the full screen from a page, the page's own requests
// are refused: the address typed next goes out and the page gets none of its
// keys. A new click into the page lets it have the full screen again.
TEST_P(FullScreenTakenBack, RefusesThePageUntilTheUserClicksIntoIt) {
  ASSERT_NO_FATAL_FAILURE(take_full_screen_from_the_page());
  // The page shown again, asking every 100 ms, and turned down each time.
  const int refused = hits("/refused");
  EXPECT_TRUE(wait_for_hits("/refused", refused + 5, 20s)) << "the page's requests were not refused";
  EXPECT_EQ(hits("/full-on"), 1) << "the page took the full screen back";

  press("ctrl+l");
  ASSERT_NO_FATAL_FAILURE(type_into_focused_address_bar(server_.url("/second"), tab_count()));
  EXPECT_TRUE(wait_for_requests("/second", 1)) << "the typed address did not go out";
  EXPECT_TRUE(wait_for_window_title("Second page \u2014 Velmorin", 30s)) << window_title();
  EXPECT_EQ(hits("/page-key"), 0) << "the page got keys typed for the address bar";
  EXPECT_EQ(hits("/full-on"), 1) << "the page took the full screen back";
}

// A new click lets the page go full screen again, after any way out: the
// whole screen, the browser's chrome out of the way, not only the page's word.
TEST_P(FullScreenTakenBack, AClickIntoThePageLetsItGoFullScreenAgain) {
  ASSERT_NO_FATAL_FAILURE(take_full_screen_from_the_page());
  const std::size_t before = server_.requests().size();
  click_into_page();
  EXPECT_TRUE(wait_for_hits("/full-on", 2)) << "a new click did not let the page go full screen";
  EXPECT_TRUE(page_has_whole_window(framed_, before))
      << "the page went full screen inside the browser's chrome";
}

// A page loaded while the address bar had the keys goes full screen on its
// first click, as one reloaded while it was refused does.
TEST_F(Commands, APageLoadedFromTheAddressBarGoesFullScreenOnAClick) {
  serve_page("/full", kFullScreenAgainPage);
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/first")}, "First page \u2014 Velmorin"));
  ASSERT_NO_FATAL_FAILURE(type_into_address_bar(server_.url("/full"), 1));
  ASSERT_TRUE(wait_for_window_title("Full page \u2014 Velmorin", 30s)) << window_title();
  click_into_page();
  ASSERT_TRUE(wait_for_hits("/full-on", 1)) << "the page did not go full screen";

  press("Escape");
  ASSERT_TRUE(wait_for_hits("/full-off", 1, 30s)) << "the page kept its full screen";
  press("F5");
  ASSERT_TRUE(wait_for_hits("/asking", 2)) << "F5 did not reload the page";
  EXPECT_EQ(hits("/full-on"), 1) << "the reloaded page took the full screen back";
  click_into_page();
  EXPECT_TRUE(wait_for_hits("/full-on", 2)) << "a click did not let the reloaded page go full screen";
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, FullScreenTakenBack,
                         ::testing::Values(FullScreenTaken{"CtrlL", {"ctrl+l"}},
                                           FullScreenTaken{"Escape", {"Escape"}},
                                           FullScreenTaken{"F11", {"F11"}},
                                           FullScreenTaken{"TabSwitch", {"ctrl+t", "ctrl+shift+Tab"}}),
                         [](const auto& info) { return info.param.name; });

// A page that asks for full screen on a click and on the Down key, and
// leaves it by itself on the Up key. Once out of full screen it may move on
// to another document by itself, as its address says: "replace" replaces
// itself with "/keys?replaced", "reload" reloads itself, "back" steps back
// through the history. It reports each document shown, each change, each
// request turned down and its own size.
constexpr char kFullScreenOnAKeyPage[] = R"(<!doctype html><html><head><title>Key page</title></head>
<body style="height:100vh;margin:0">Key page<script>
// Its scripts make no element of their own until it asks: the engine gives
// a document its full screen calls by the feature at the first.
function report(path) { return fetch(path + Date.now() + Math.random()).catch(function () {}); }
var how = location.search.slice(1);
addEventListener('pageshow', function () { report('/shown-' + how + '?'); });
function ask() {
  try {
    var asked = document.documentElement.requestFullscreen();
    if (asked) asked.catch(function () { report('/refused?'); });
  } catch (e) {
    report('/refused?');
  }
}
document.addEventListener('click', ask);
document.addEventListener('keydown', function (e) {
  if (e.key === 'ArrowDown') ask();
  if (e.key === 'ArrowUp') document.exitFullscreen();
});
document.addEventListener('fullscreenchange', function () {
  var reported = report(document.fullscreenElement ? '/full-on?' : '/full-off?');
  if (document.fullscreenElement) return;
  // Once the report is out: the next document cancels this one's fetches.
  reported.then(function () {
    if (how === 'replace') location.replace('/keys?replaced');
    if (how === 'reload') location.reload();
    if (how === 'back') history.back();
  });
});
addEventListener('resize', function () { report('/size?' + innerWidth + 'x' + innerHeight + '&'); });
</script></body></html>)";

// After Escape took the full screen from the page, a new document comes,
// then the user presses Down and the document asks for full screen.
struct DocumentAfterEscape {
  std::string name;
  std::string earlier;            // a document typed before the page, when not empty
  std::string page;               // the page that goes full screen
  std::vector<std::string> keys;  // the user's, after Escape
  std::string shown;              // the document on screen then
  bool gets_whole_screen = false;
  friend void PrintTo(const DocumentAfterEscape& row, std::ostream* out) { *out << row.name; }
};

class DocumentAfterFullScreen : public Commands, public ::testing::WithParamInterface<DocumentAfterEscape> {};

// A document the user asked for starts unrefused, and its request on a key
// gets the whole window; one the refused page moved on to by itself is the
// same page asking again, refused until the user clicks into it.
TEST_P(DocumentAfterFullScreen, AsksOnAKey) {
  const DocumentAfterEscape& row = GetParam();
  serve_page("/keys", kFullScreenOnAKeyPage);
  const std::string first = row.earlier.empty() ? row.page : row.earlier;
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/keys?" + first)}, "Key page \u2014 Velmorin"));
  const TopLevel framed = window_;
  ASSERT_TRUE(wait_for_hits("/shown-" + first, 1));
  if (!row.earlier.empty()) {
    ASSERT_NO_FATAL_FAILURE(type_into_address_bar(server_.url("/keys?" + row.page), 1));
    ASSERT_TRUE(wait_for_hits("/shown-" + row.page, 1)) << "the typed page did not load";
  }
  click_into_page();
  ASSERT_TRUE(wait_for_hits("/full-on", 1)) << "the page did not go full screen";

  const int shown = hits("/shown-" + row.shown);
  press("Escape");
  ASSERT_TRUE(wait_for_hits("/full-off", 1, 30s)) << "the page kept its full screen";
  ASSERT_TRUE(window_framed(framed)) << "the window did not come back from full screen";
  for (const std::string& keys : row.keys) press(keys);
  ASSERT_TRUE(wait_for_hits("/shown-" + row.shown, shown + 1)) << "the next document did not come";

  const std::size_t before = server_.requests().size();
  const int refused = hits("/refused");
  press("Down");
  if (row.gets_whole_screen) {
    EXPECT_TRUE(wait_for_hits("/full-on", 2)) << "the document did not go full screen";
    EXPECT_TRUE(page_has_whole_window(framed, before)) << "the document did not get the whole window";
    return;
  }
  EXPECT_TRUE(wait_for_hits("/refused", refused + 1)) << "the document's request was not turned down";
  EXPECT_EQ(hits("/full-on"), 1) << "the page took the full screen back";
  EXPECT_TRUE(window_framed(framed)) << "the page took the window's full screen";
  // The user's own click still lets the document have it.
  const std::size_t before_click = server_.requests().size();
  click_into_page();
  EXPECT_TRUE(wait_for_hits("/full-on", 2)) << "a click did not let the document go full screen";
  EXPECT_TRUE(page_has_whole_window(framed, before_click)) << "the document did not get the whole window";
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, DocumentAfterFullScreen,
    ::testing::Values(DocumentAfterEscape{"ReloadedByTheUser", "", "plain", {"F5"}, "plain", true},
                      DocumentAfterEscape{"BackByTheUser", "earlier", "plain", {"alt+Left"}, "earlier", true},
                      DocumentAfterEscape{"ReplacedByThePage", "", "replace", {}, "replaced", false},
                      DocumentAfterEscape{"ReloadedByThePage", "", "reload", {}, "reload", false},
                      DocumentAfterEscape{"SteppedBackByThePage", "earlier", "back", {}, "earlier", false}),
    [](const auto& info) { return info.param.name; });

// A page that leaves full screen by itself gives the window back as the
// browser's Escape does: framed, the chrome over the page and the address bar
// there to type into.
TEST_F(Commands, APageLeavingFullScreenByItselfGetsTheChromeBack) {
  serve_page("/keys", kFullScreenOnAKeyPage);
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/keys?plain")}, "Key page \u2014 Velmorin"));
  const TopLevel framed = window_;
  click_into_page();
  ASSERT_TRUE(wait_for_hits("/full-on", 1)) << "the page did not go full screen";
  ASSERT_TRUE(page_has_whole_window(framed, 0)) << "the page did not get the whole window";

  const std::size_t before = server_.requests().size();
  press("Up");
  ASSERT_TRUE(wait_for_hits("/full-off", 1, 30s)) << "the page did not leave full screen";
  EXPECT_TRUE(window_framed(framed)) << "the window stayed full screen";
  EXPECT_TRUE(page_view_has_size(framed.width, framed.height - kChromeHeight, before))
      << "the page's view does not start under the chrome";
  ASSERT_NO_FATAL_FAILURE(type_into_address_bar(server_.url("/second"), 1));
  EXPECT_TRUE(wait_for_window_title("Second page \u2014 Velmorin", 30s)) << window_title();
}

// A page that asks for full screen the moment it loses the keys, on the
// strength of the click it just had.
constexpr char kFullScreenOnBlurPage[] = R"(<!doctype html><html><head><title>Blur page</title></head>
<body style="height:100vh;margin:0">Blur page<script>
addEventListener('blur', function () {
  var asked = document.documentElement.requestFullscreen();
  new Image().src = '/asked?' + Date.now();
  if (asked) asked.catch(function () {});
});
document.addEventListener('keydown', function (e) {
  new Image().src = '/page-key?' + e.key + Date.now();
}, true);
</script></body></html>)";

// The address bar has the keys: a page's request for full screen then is
// turned down, and what the user types there goes out.
TEST_F(Commands, APageGetsNoFullScreenWhileTheAddressBarHasTheKeys) {
  serve_page("/blur", kFullScreenOnBlurPage);
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/blur")}, "Blur page \u2014 Velmorin"));
  const TopLevel framed = window_;
  click_into_page();
  ASSERT_NO_FATAL_FAILURE(click("#url", 1));
  ASSERT_TRUE(wait_for_hits("/asked", 1)) << "the page did not ask when it lost the keys";
  ASSERT_NO_FATAL_FAILURE(type_into_focused_address_bar(server_.url("/second"), 1));
  EXPECT_TRUE(wait_for_window_title("Second page \u2014 Velmorin", 30s)) << window_title();
  EXPECT_EQ(hits("/page-key"), 0) << "the page got keys typed for the address bar";
  bool still_framed = false;
  for (const TopLevel& top : top_levels(screen_.display()))
    if (top.id == framed.id) still_framed = top.width == framed.width && top.height == framed.height;
  EXPECT_TRUE(still_framed) << "the page took the window's full screen";
}

// The browser's own answers page gives its question field the focus with
// Ctrl+K; on a web page Ctrl+K is the address bar's, whatever the page's
// fields are called.
TEST_F(Commands, CtrlKOnAWebPageTypesIntoTheAddressBarNotThePagesQuestionField) {
  serve_page("/question", std::string(R"(<!doctype html><html><head><title>Question page</title>)") +
                              kFieldStyle + R"(</head><body><input id="q" aria-label="question">
<script>document.getElementById('q').addEventListener('input', function () { new Image().src = '/typed-in-page'; });
</script></body></html>)");
  serve_page("/frame-focused", "");
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/question")}, "Question page \u2014 Velmorin"));
  click_into_page();
  ASSERT_TRUE(wait_for_requests("/frame-focused", 1)) << "the click did not focus the page's field";

  press("ctrl+k");
  ASSERT_NO_FATAL_FAILURE(type_into_focused_address_bar(server_.url("/second"), 1));
  EXPECT_TRUE(wait_for_window_title("Second page \u2014 Velmorin")) << window_title();
  EXPECT_EQ(server_.request_count("/typed-in-page"), 0);
}

// Where the keyboard focus is when the shortcuts are typed.
struct FocusPlace {
  enum Kind { PageField, Frame, AddressBar };
  std::string name{};
  Kind kind = Frame;
  std::string attributes{};  // of the iframe element
  bool cross_origin = false;
  bool field = true;         // else the click focuses the frame's document
  bool runs_scripts = true;  // the focused document reports the keys it is given
  friend void PrintTo(const FocusPlace& place, std::ostream* out) { *out << place.name; }
};

constexpr std::uint32_t kPageGreen = 0x2e8b57;

// A tab's page, titled by its query: a green strip over the focus place
// (a frame, or a field of its own, 400 pixels high, where click_into_page
// lands) and green below it. It says when it has loaded, frame and all.
std::string tab_page(const FocusPlace& place, const std::string& frame_url) {
  std::string page = std::string(R"(<!doctype html><html><head>
<script>document.title = 'Framed ' + location.search.slice(1);
window.addEventListener('load', function () { new Image().src = '/loaded' + location.search; });</script>
<style>html{background:#2e8b57} body{margin:0} .strip{height:60px}
iframe,.field{display:block;border:0;width:100%;height:400px}
.field{box-sizing:border-box;font-size:32px}
.field:focus{background-image:url(/frame-focused)}</style></head><body><div class="strip"></div>)");
  if (place.kind == FocusPlace::Frame)
    page += "<iframe src=\"" + frame_url + "\" " + place.attributes + "></iframe>";
  else
    page += std::string("<input class=\"field\" aria-label=\"field\">") + kKeyReporter;
  return page + "</body></html>";
}

class ShortcutsWhereverTheFocusIs : public Commands, public ::testing::WithParamInterface<FocusPlace> {
 protected:
  static std::string titled(const std::string& name) { return name + " \u2014 Velmorin"; }

  // Whether the window shows green, the page's, in a band of the window.
  bool page_shows_at(int y) { return count_near(10, y, 200, 30, kPageGreen, 24) >= 200 * 30 * 95 / 100; }
  // Below the chrome, where the find bar opens over the page's strip.
  bool find_bar_open() { return !page_shows_at(kChromeHeight + 6); }
  // Along the window's bottom, where the console panel opens.
  bool console_open() { return !page_shows_at(window_.height - 90); }
  // Mouse presses the page's documents have had, by what they sent.
  int clicks_seen() {
    int count = 0;
    for (const std::string& target : server_.requests()) count += target.starts_with("/seen-click?");
    return count;
  }
};

// Every kind of shortcut, each typed with the focus in the same place, acts
// exactly once: each step's result depends on every step before it having
// acted once, and the page never sees the shortcuts but has its other keys,
// Escape among them.
TEST_P(ShortcutsWhereverTheFocusIs, EachShortcutActsOnce) {
  const FocusPlace& place = GetParam();
  serve_page("/frame", place.field ? field_frame() : body_frame());
  serve_page("/frame-focused", "");
  serve_page("/framed", tab_page(place, server_.url("/frame", place.cross_origin ? "localhost" : "")));
  ASSERT_NO_FATAL_FAILURE(
      open_browser("", {server_.url("/framed?A"), server_.url("/framed?B"), server_.url("/framed?C")},
                   titled("Framed C")));
  int tabs = 3;
  const auto focus = [&] {
    if (place.kind == FocusPlace::AddressBar)
      click("#url", tabs);
    else
      click_into_page();
  };
  const auto step = [&](const std::string& keys, const std::string& title) {
    focus();
    press(keys);
    ASSERT_TRUE(wait_for_window_title(title, 20s))
        << keys << " did not lead to " << title << ": " << window_title();
  };
  // The engine may hand a page a key before a click sent earlier: keys the
  // page must see wait until it has the click.
  const auto focus_page = [&] {
    const int clicks = clicks_seen();
    click_into_page();
    ASSERT_TRUE(wait_until([&] { return clicks_seen() > clicks; }, 30s)) << "the page never had the click";
  };
  const auto loaded = [&](const std::string& tab, int times) {
    ASSERT_TRUE(wait_for_requests("/loaded?" + tab, times)) << tab << " did not load " << times << " times";
  };
  ASSERT_NO_FATAL_FAILURE(loaded("C", 1));
  if (place.kind != FocusPlace::AddressBar) {
    click_into_page();
    ASSERT_TRUE(wait_for_requests("/frame-focused", 1)) << "the click did not focus the place";
  }

  // Tabs: from C, twice backwards would be A, twice forwards from B would be
  // A, and from C onwards twice would be B.
  ASSERT_NO_FATAL_FAILURE(step("ctrl+shift+Tab", titled("Framed B")));
  ASSERT_NO_FATAL_FAILURE(step("ctrl+Tab", titled("Framed C")));
  ASSERT_NO_FATAL_FAILURE(step("ctrl+Tab", titled("Framed A")));
  ASSERT_NO_FATAL_FAILURE(step("ctrl+3", titled("Framed C")));

  // Reloads, counted by the server.
  focus();
  press("ctrl+r");
  ASSERT_NO_FATAL_FAILURE(loaded("C", 2));
  focus();
  press("F5");
  ASSERT_NO_FATAL_FAILURE(loaded("C", 3));

  // The find bar opens, and Escape closes it and reaches the page as well.
  focus();
  press("ctrl+f");
  ASSERT_TRUE(wait_until([&] { return find_bar_open(); }, 10s)) << "Ctrl+F opened no find bar";
  // Where scripts run, the page reports the keys it has: the click goes first.
  if (place.runs_scripts)
    ASSERT_NO_FATAL_FAILURE(focus_page());
  else
    focus();
  press("Escape");
  ASSERT_TRUE(wait_until([&] { return !find_bar_open(); }, 10s)) << "Escape left the find bar open";
  if (place.runs_scripts) {
    EXPECT_TRUE(wait_for_requests("/seen-escape", 1)) << "Escape did not reach the page";
    // Keys that are no shortcut are the page's.
    ASSERT_NO_FATAL_FAILURE(focus_page());
    press("x");
    EXPECT_TRUE(wait_for_requests("/seen-x", 1)) << "x did not reach the page";
  }
  EXPECT_EQ(server_.request_count("/framed?C"), 3) << "a reload ran twice";

  // The console opens with Ctrl+Alt+I and closes with F12: twice would
  // have closed it again.
  focus();
  press("ctrl+alt+i");
  ASSERT_TRUE(wait_until([&] { return console_open(); }, 10s)) << "Ctrl+Alt+I opened no console";
  focus();
  press("F12");
  ASSERT_TRUE(wait_until([&] { return !console_open(); }, 10s)) << "F12 left the console open";

  // Back and forward through C, C2, C3: twice back from C3 would be C, and
  // twice forward from C would be C3.
  type_into_address_bar(server_.url("/framed?C2"), tabs);
  ASSERT_NO_FATAL_FAILURE(loaded("C2", 1));
  type_into_address_bar(server_.url("/framed?C3"), tabs);
  ASSERT_NO_FATAL_FAILURE(loaded("C3", 1));
  ASSERT_NO_FATAL_FAILURE(step("alt+Left", titled("Framed C2")));
  ASSERT_NO_FATAL_FAILURE(loaded("C2", 2));
  ASSERT_NO_FATAL_FAILURE(step("alt+Left", titled("Framed C")));
  ASSERT_NO_FATAL_FAILURE(loaded("C", 4));
  ASSERT_NO_FATAL_FAILURE(step("alt+Right", titled("Framed C2")));
  ASSERT_NO_FATAL_FAILURE(loaded("C2", 3));

  // One new tab: closing it shows C2 again. Closing C2 shows B, not A.
  ASSERT_NO_FATAL_FAILURE(step("ctrl+t", "Velmorin"));
  tabs = 4;
  press("ctrl+w");
  ASSERT_TRUE(wait_for_window_title(titled("Framed C2"), 20s)) << window_title();
  tabs = 3;
  ASSERT_NO_FATAL_FAILURE(step("ctrl+w", titled("Framed B")));
  tabs = 2;
  ASSERT_NO_FATAL_FAILURE(step("ctrl+slash", titled("Keyboard shortcuts")));
  EXPECT_EQ(server_.request_count("/seen-chord"), 0) << "a shortcut reached the page";
}

INSTANTIATE_TEST_SUITE_P(EveryPlace, ShortcutsWhereverTheFocusIs,
                         ::testing::Values(FocusPlace{.name = "PageField", .kind = FocusPlace::PageField},
                                           FocusPlace{.name = "SameOriginField"},
                                           FocusPlace{.name = "SameOriginDocument", .field = false},
                                           FocusPlace{.name = "CrossOriginField", .cross_origin = true},
                                           FocusPlace{.name = "SandboxedWithScriptsField",
                                                      .attributes = "sandbox=\"allow-scripts\"",
                                                      .cross_origin = true},
                                           FocusPlace{.name = "SandboxedWithoutScriptsField",
                                                      .attributes = "sandbox=\"\"",
                                                      .cross_origin = true,
                                                      .runs_scripts = false},
                                           FocusPlace{.name = "AddressBar",
                                                      .kind = FocusPlace::AddressBar,
                                                      .runs_scripts = false}),
                         [](const ::testing::TestParamInfo<FocusPlace>& info) { return info.param.name; });

TEST_F(Commands, TheMenuButtonOpensTheApplicationMenuAndAClickOnAnItemRunsIt) {
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/first")}, "First page \u2014 Velmorin"));
  const std::size_t windows_before = top_levels(screen_.display()).size();

  click("#btn-menu", 1);
  // The menu is a pop-up window of its own, below the button.
  TopLevel menu;
  ASSERT_TRUE(wait_until(
      [&] {
        for (const TopLevel& top : top_levels(screen_.display()))
          if (top.id != window_.id && top.y > window_.y && top.height > 200) {
            menu = top;
            return top_levels(screen_.display()).size() > windows_before;
          }
        return false;
      },
      10s))
      << "no menu appeared";

  // Its first item is "New tab", at the top of the menu.
  const std::vector<std::uint8_t> before = settled_title_bar();
  ASSERT_EQ(run_xdotool(screen_.name(), {"mousemove", "--sync", std::to_string(menu.x + menu.width / 2),
                                         std::to_string(menu.y + kMenuFirstItemOffset), "click", "1"}),
            0);
  EXPECT_TRUE(wait_for_window_title("Velmorin")) << "the menu's New tab opened no tab: " << window_title();
  EXPECT_TRUE(wait_until(
      [&] {
        for (const TopLevel& top : top_levels(screen_.display()))
          if (top.id == menu.id) return false;
        return true;
      },
      10s))
      << "the menu stayed open";
  move_pointer_to_page();
  EXPECT_NE(settled_title_bar(), before) << "the strip shows no second tab";
}

TEST_F(Commands, TheConsoleShowsThePagesLogsAndTheResultOfCodeRunInThePage) {
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/logs")}, "Logging page \u2014 Velmorin"));
  const int panel_top = window_.height - kConsoleHeight;
  // The badges' backgrounds: log, result, error or failure.
  constexpr std::uint32_t kLogBadge = 0x212631, kOkBadge = 0x0c2d21, kFailBadge = 0x36161e;

  click_into_page();
  press("F12");
  ASSERT_TRUE(wait_until([&] { return console_shows(kLogBadge); }, 30s))
      << "the open console shows no log line of the page";

  // A click makes the page log once more (after trying to close its tab and
  // to put a result of its own into the panel): the list grows, the tab stays.
  const auto entries = [&] { return pixels(0, panel_top + 34, kWindowWidth, 120); };
  const std::vector<std::uint8_t> one_line = entries();
  click_into_page();
  ASSERT_TRUE(wait_until([&] { return entries() != one_line; }, 30s)) << "the page's second log is not shown";
  EXPECT_FALSE(console_shows(kFailBadge)) << "a page put a result into the console";
  EXPECT_EQ(window_title(), "Logging page \u2014 Velmorin");

  // The Shell view's field takes code; 1+1 comes back as a result, and code
  // that changes the page runs in the page itself.
  const auto shell_tab = chrome_layout().console_box("[data-view='sh']", kWindowWidth, kConsoleHeight);
  ASSERT_TRUE(shell_tab);
  ASSERT_EQ(run_xdotool(screen_.name(),
                        {"mousemove", "--sync", std::to_string(window_.x + shell_tab->center_x()),
                         std::to_string(window_.y + panel_top + shell_tab->center_y()), "click", "1"}),
            0);
  ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", "1+1"}), 0);
  press("Return");
  EXPECT_TRUE(wait_until([&] { return console_shows(kOkBadge); }, 30s)) << "no result of 1+1 is shown";
  ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", "document.title='Ran '+(1+1)"}), 0);
  press("Return");
  EXPECT_TRUE(wait_for_window_title("Ran 2 \u2014 Velmorin")) << window_title();
  ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", "no_such_name"}), 0);
  press("Return");
  EXPECT_TRUE(wait_until([&] { return console_shows(kFailBadge); }, 30s)) << "no error of bad code is shown";
}

TEST_F(Commands, TheStarAddsThePageToTheStoreAndASecondClickRemovesIt) {
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/first")}, "First page \u2014 Velmorin"));
  const auto star = chrome_layout().box("#btn-star", 1);
  ASSERT_TRUE(star);
  // A lit star is filled with the accent colour; an unlit one is an outline
  // in another colour. The box is taken without its edges, where the address
  // field's focus ring may show.
  const auto lit = [&] {
    return count_near(star->x + 4, star->y + 4, star->width - 8, star->height - 8, 0x818cf8, 24) >= 30;
  };
  move_pointer_to_page();
  ASSERT_FALSE(lit());

  // The first page starred stays; the second is starred and unstarred.
  click("#btn-star", 1);
  move_pointer_to_page();
  ASSERT_TRUE(wait_until(lit, 10s)) << "the star did not light up";
  type_into_address_bar(server_.url("/second"), 1);
  ASSERT_TRUE(wait_for_window_title("Second page \u2014 Velmorin")) << window_title();
  move_pointer_to_page();
  ASSERT_TRUE(wait_until([&] { return !lit(); }, 10s)) << "the second page shows as starred";
  click("#btn-star", 1);
  move_pointer_to_page();
  ASSERT_TRUE(wait_until(lit, 10s)) << "the star did not light up";
  click("#btn-star", 1);
  move_pointer_to_page();
  ASSERT_TRUE(wait_until([&] { return !lit(); }, 10s)) << "the star stayed lit";

  ASSERT_NO_FATAL_FAILURE(quit_with_close_button(1));
  auto storage = open_storage(home_.path() / "Velmorin" / "velmorin.db");
  ASSERT_TRUE(storage) << storage.error().display();
  auto bookmarks = list_bookmarks(*storage);
  ASSERT_TRUE(bookmarks) << bookmarks.error().display();
  ASSERT_EQ(bookmarks->size(), 1u);
  EXPECT_EQ(bookmarks->front().url, server_.url("/first"));
  EXPECT_EQ(bookmarks->front().title, "First page");
}

// The frameless window follows the pointer from its title area and grows from
// its edge. Xvfb has no window manager: the toolkit moves and resizes the
// window itself then, so this shows the road from the press in the page to
// the window, not what a window manager would add (snapping, maximising).
TEST_F(Commands, TheWindowMovesByItsTitleAreaAndResizesFromItsEdge) {
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/first")}, "First page \u2014 Velmorin"));
  const auto filler = chrome_layout().box(".filler", 1);
  ASSERT_TRUE(filler);
  const TopLevel before = window_;
  const auto current = [&] {
    for (const TopLevel& top : top_levels(screen_.display()))
      if (top.id == before.id) return top;
    return TopLevel{};
  };
  const auto pointer_to = [&](int x, int y) {
    return run_xdotool(screen_.name(), {"mousemove", "--sync", std::to_string(x), std::to_string(y)});
  };
  // A drag with the button held: the page asks for the move or resize once
  // the pointer has gone a few pixels; the window follows only from when the
  // toolkit has taken the pointer, so the test waits for that before the
  // last stretch, then for the window to reach its place, then lets go.
  const auto drag = [&](int from_x, int from_y, int dx, int dy, const std::function<bool()>& started,
                        const std::function<bool()>& arrived) {
    ASSERT_EQ(pointer_to(from_x, from_y), 0);
    ASSERT_EQ(run_xdotool(screen_.name(), {"mousedown", "1"}), 0);
    // The first pixels go the drag's way, so that the pointer stays on the screen.
    const int sx = dx < 0 ? -4 : 4, sy = dy < 0 ? -4 : 4;
    for (int step = 1; step <= 3; ++step) ASSERT_EQ(pointer_to(from_x + sx * step, from_y + sy * step), 0);
    int wobble = 0;
    const bool followed = wait_until(
        [&] {
          if (started()) return true;
          // One more small motion for the toolkit to follow, back and forth.
          wobble ^= 1;
          return pointer_to(from_x + 3 * sx + wobble, from_y + 3 * sy) == 0 && started();
        },
        10s);
    ASSERT_EQ(pointer_to(from_x + dx, from_y + dy), 0);
    // The toolkit moves the window one step at a time, each once the last is
    // done, and may drop a motion that came meanwhile: the pointer nudges it
    // again, a pixel back and forth, until the window is there.
    const bool reached = followed && wait_until(
                                         [&] {
                                           if (arrived()) return true;
                                           wobble ^= 1;
                                           return pointer_to(from_x + dx + wobble, from_y + dy) == 0 && arrived();
                                         },
                                         30s);
    const TopLevel at = current();
    ASSERT_EQ(run_xdotool(screen_.name(), {"mouseup", "1"}), 0);
    ASSERT_TRUE(followed) << "the window did not follow the pointer";
    ASSERT_TRUE(reached) << "the window stopped short of the pointer, at " << at.x << "," << at.y << " "
                         << at.width << "x" << at.height;
  };

  const int drag_x = before.x + filler->center_x(), drag_y = before.y + filler->center_y();
  ASSERT_NO_FATAL_FAILURE(drag(
      drag_x, drag_y, 60, 30, [&] { return current().x != before.x; },
      [&] {
        return std::abs(current().x - (before.x + 60)) <= 1 && std::abs(current().y - (before.y + 30)) <= 1;
      }));
  EXPECT_EQ(current().width, before.width);

  // The bottom-right corner of the page, inside the window: dragged inwards,
  // the window shrinks with it and keeps its place.
  const TopLevel moved = current();
  ASSERT_NO_FATAL_FAILURE(drag(
      moved.x + moved.width - 2, moved.y + moved.height - 2, -100, -80,
      [&] { return current().width != moved.width; },
      [&] {
        return std::abs(current().width - (moved.width - 100)) <= 1 &&
               std::abs(current().height - (moved.height - 80)) <= 1;
      }));
  EXPECT_EQ(current().x, moved.x);
  EXPECT_EQ(current().y, moved.y);
}

}  // namespace
}  // namespace velmorin::e2e
