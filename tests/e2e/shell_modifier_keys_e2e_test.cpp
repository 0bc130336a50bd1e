// A browser shortcut's modifier is the browser's: a page that listens for the
// bare Ctrl key to open a pop-up or take the full screen on the user's
// activation never gets it when the key after it makes a shortcut, when it is
// held over a press on the browser's own controls, or when the keyboard takes
// it to another window. A page's own Ctrl+C and Ctrl+click, and a Ctrl held
// alone, still reach it, in order.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "browser_in_use.h"
#include "screen_input.h"
#include "storage/storage.h"

namespace velmorin::e2e {
namespace {

using namespace std::chrono_literals;

// Reports every key and pointer press it is given, with all it had before
// ("/log?Control%20mousedown"), and a tick every 100 ms. On a bare modifier it tries a pop-up and the full
// screen, which the engine allows only on the user's activation, unless
// loaded as "?quiet". Its find-bar word shows when found.
constexpr char kModifierPage[] = R"(<!doctype html><html><head><title>Modifier page</title></head>
<body style="height:100vh;margin:0"><p>needle</p><script>
var seen = [], ticks = 0, quiet = location.search === '?quiet';
addEventListener('keydown', function (e) {
  seen.push(e.key);
  new Image().src = '/log?' + encodeURIComponent(seen.join(' '));
  if (quiet || !/^(Control|Alt|Meta|OS)$/.test(e.key)) return;
  if (window.open('/popup')) new Image().src = '/popup-opened';
  document.documentElement.requestFullscreen().then(function () { new Image().src = '/went-full'; },
                                                   function () {});
}, true);
['mousedown', 'wheel'].forEach(function (type) {
  addEventListener(type, function () {
    if (seen[seen.length - 1] === type) return;  // one for a scroll's many
    seen.push(type);
    new Image().src = '/log?' + encodeURIComponent(seen.join(' '));
  }, true);
});
setInterval(function () {
  new Image().src = '/tick?' + ++ticks;
  if (String(getSelection()) === 'needle') new Image().src = '/found-needle';
}, 100);
</script></body></html>)";

class ModifierKeys : public BrowserInUse {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BrowserInUse::SetUp());
    serve_page("/mod", kModifierPage);
    serve_page("/popup", titled_page("Popup"));
    serve_page("/typed", titled_page("Typed page"));
  }

  void press(const std::string& keys) {
    ASSERT_EQ(run_xdotool(screen_.name(), {"key", "--clearmodifiers", keys}), 0) << keys;
  }

  int ticks() {
    int count = 0;
    for (const std::string& target : server_.requests()) count += target.starts_with("/tick?");
    return count;
  }
  // The page's event loop has moved on past whatever it was given before.
  void let_the_page_run_on() {
    const int now = ticks();
    ASSERT_TRUE(wait_until([&] { return ticks() >= now + 3; }, 30s)) << "the page stopped ticking";
  }
  // All the page was given, as its longest log says ("Control mousedown").
  std::string all_the_page_got() {
    std::string longest;
    for (const std::string& target : server_.requests())
      if (target.starts_with("/log?") && target.size() > longest.size()) longest = target;
    std::string text;
    for (std::size_t i = 5; i < longest.size(); ++i) {
      if (longest[i] == '%' && i + 2 < longest.size()) {
        text += static_cast<char>(std::stoi(longest.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        text += longest[i];
      }
    }
    return text;
  }
  // Presses x and waits until the page had it: all before it reached the page by then.
  void press_x_into_the_page() {
    press("x");
    ASSERT_TRUE(wait_until([&] { return all_the_page_got().ends_with("x"); }, 30s))
        << "the page did not get the x: " << all_the_page_got();
  }
  int popups() { return server_.request_count("/popup-opened") + server_.request_count("/popup"); }
  // Every key log the page sent, in order.
  std::string page_logs() {
    std::string logs;
    for (const std::string& target : server_.requests())
      if (target.starts_with("/log?")) logs += target + " ";
    return logs;
  }
};

// The shortcut, and how it shows that it acted on the page.
struct ShortcutRow {
  std::string name;
  std::vector<std::string> keys;  // as xdotool takes them
  enum Effect { Bookmarked, TypedAddressLoads, NewTabShows, FindBarFinds } effect;
  friend void PrintTo(const ShortcutRow& row, std::ostream* out) { *out << row.name; }
};

class ShortcutsAfterABareModifier : public ModifierKeys, public ::testing::WithParamInterface<ShortcutRow> {
 protected:
  void shows_it_acted(ShortcutRow::Effect effect) {
    switch (effect) {
      case ShortcutRow::Bookmarked: {
        // The page is bookmarked, not a pop-up in front of it.
        const auto page_bookmarked = [&] {
          auto storage = open_storage(home_.path() / "Velmorin" / "velmorin.db");
          if (!storage) return false;
          auto bookmarks = list_bookmarks(*storage);
          return bookmarks && bookmarks->size() == 1 && bookmarks->front().url == server_.url("/mod");
        };
        ASSERT_TRUE(wait_until(page_bookmarked, 30s)) << "the page was not bookmarked";
        return;
      }
      case ShortcutRow::TypedAddressLoads:
        ASSERT_NO_FATAL_FAILURE(type_into_focused_address_bar(server_.url("/typed"), 1));
        ASSERT_TRUE(wait_for_window_title("Typed page \u2014 Velmorin")) << window_title();
        return;
      case ShortcutRow::NewTabShows:
        ASSERT_TRUE(wait_for_window_title("Velmorin")) << window_title();
        return;
      case ShortcutRow::FindBarFinds:
        ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", "needle"}), 0);
        ASSERT_TRUE(wait_for_requests("/found-needle", 1)) << "the find bar found nothing";
        return;
    }
  }
};

// The page has had no click: only the user's keys could let it open a
// pop-up or go full screen.
TEST_P(ShortcutsAfterABareModifier, NeitherReachNorActivateThePage) {
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/mod")}, "Modifier page \u2014 Velmorin"));
  ASSERT_TRUE(wait_for_requests("/tick?1", 1)) << "the page does not run";
  ASSERT_EQ(run_xdotool(screen_.name(), GetParam().keys), 0);
  // Before the address typed after Ctrl+L replaces the page.
  ASSERT_NO_FATAL_FAILURE(let_the_page_run_on());
  ASSERT_NO_FATAL_FAILURE(shows_it_acted(GetParam().effect));
  EXPECT_EQ(page_logs(), "") << "the shortcut's keys reached the page";
  EXPECT_EQ(server_.request_count("/popup-opened"), 0) << "the page opened a pop-up";
  EXPECT_EQ(server_.request_count("/popup"), 0) << "the page's pop-up loaded";
  EXPECT_EQ(server_.request_count("/went-full"), 0) << "the page went full screen";
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, ShortcutsAfterABareModifier,
    ::testing::Values(
        ShortcutRow{"CtrlD", {"key", "--clearmodifiers", "ctrl+d"}, ShortcutRow::Bookmarked},
        ShortcutRow{"CtrlLAndTyping", {"key", "--clearmodifiers", "ctrl+l"}, ShortcutRow::TypedAddressLoads},
        ShortcutRow{"CtrlT", {"key", "--clearmodifiers", "ctrl+t"}, ShortcutRow::NewTabShows},
        ShortcutRow{"CtrlF", {"key", "--clearmodifiers", "ctrl+f"}, ShortcutRow::FindBarFinds},
        // As a person types it, the Ctrl well before the key.
        ShortcutRow{"CtrlHeldAWhileThenD",
                    {"keydown", "ctrl", "sleep", "0.15", "key", "d", "keyup", "ctrl"},
                    ShortcutRow::Bookmarked}),
    [](const ::testing::TestParamInfo<ShortcutRow>& info) { return info.param.name; });

// The page's own Ctrl+C reaches it as Control then c; a Ctrl held alone
// reaches it while still held, and a Ctrl released alone when let go.
TEST_F(ModifierKeys, APagesOwnCtrlKeysStillReachItInOrder) {
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/mod?quiet")}, "Modifier page \u2014 Velmorin"));
  ASSERT_TRUE(wait_for_requests("/tick?1", 1)) << "the page does not run";
  press("ctrl+c");
  ASSERT_TRUE(wait_for_requests("/log?Control%20c", 1)) << page_logs();

  ASSERT_EQ(run_xdotool(screen_.name(), {"keydown", "ctrl"}), 0);
  const bool held_reached = wait_for_requests("/log?Control%20c%20Control", 1);
  ASSERT_EQ(run_xdotool(screen_.name(), {"keyup", "ctrl"}), 0);
  ASSERT_TRUE(held_reached) << "a held Ctrl did not reach the page: " << page_logs();

  // Pressed and let go at once, well within the half second.
  ASSERT_EQ(run_xdotool(screen_.name(), {"keydown", "ctrl", "keyup", "ctrl", "key", "x"}), 0);
  ASSERT_TRUE(wait_for_requests("/log?Control%20c%20Control%20Control%20x", 1)) << page_logs();
}

// A Ctrl held over a press on the browser's own controls was for them: the
// page gets neither its press nor its release, and so no activation to open
// a pop-up with.
TEST_F(ModifierKeys, ACtrlHeldOverTheBrowsersControlsNeverReachesThePage) {
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/mod")}, "Modifier page \u2014 Velmorin"));
  ASSERT_TRUE(wait_for_requests("/tick?1", 1)) << "the page does not run";
  const auto plus = chrome_layout().box("#new-tab", 1);
  ASSERT_TRUE(plus) << "the chrome page has no #new-tab";
  const std::string x = std::to_string(window_.x + plus->center_x()),
                    y = std::to_string(window_.y + plus->center_y());
  ASSERT_EQ(run_xdotool(screen_.name(), {"mousemove", "--sync", x, y}), 0);
  // In one go: the Ctrl is held well within the half second it is kept for.
  ASSERT_EQ(run_xdotool(screen_.name(), {"keydown", "ctrl", "click", "1", "keyup", "ctrl"}), 0);
  ASSERT_TRUE(wait_for_window_title("Velmorin", 30s)) << "no new tab in front: " << window_title();

  // Back on the page, the next key it gets shows all it had before.
  ASSERT_NO_FATAL_FAILURE(click(".tab:not(.active)", 2));
  ASSERT_TRUE(wait_for_window_title("Modifier page \u2014 Velmorin", 30s)) << window_title();
  // The page's view shows a moment after the window is named for it, and the
  // engine hands a page its clicks and keys in two queues: the x goes once
  // the page has had a click (again, should one miss the view not yet shown).
  ASSERT_TRUE(wait_until(
      [&] {
        click_in_window(kWindowWidth / 2, 400);
        return wait_until([&] { return all_the_page_got().ends_with("mousedown"); }, 3s);
      },
      30s))
      << "no click reached the page: " << all_the_page_got();
  ASSERT_NO_FATAL_FAILURE(press_x_into_the_page());
  EXPECT_EQ(all_the_page_got(), "mousedown x");
  EXPECT_EQ(popups(), 0) << "the page opened a pop-up";
}

// Alt pressed in the page, then the keyboard goes to another window while
// Alt is down (Alt+Tab): the Alt was for the desktop, not the page, however
// long the page waits.
TEST_F(ModifierKeys, AnAltTheKeyboardTookElsewhereNeverReachesThePage) {
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/mod")}, "Modifier page \u2014 Velmorin"));
  ASSERT_TRUE(wait_for_requests("/tick?1", 1)) << "the page does not run";
  const OtherWindow other(screen_.name());
  ASSERT_NE(other.id(), 0u) << "no other window to give the keyboard to";
  // In one go: the keyboard leaves well within the half second Alt is kept for.
  ASSERT_EQ(run_xdotool(screen_.name(), {"keydown", "alt", "windowfocus", std::to_string(other.id())}), 0);
  ASSERT_TRUE(wait_until([&] { return other.has_keyboard(); }, 10s))
      << "the keyboard stayed with the browser";
  // Well past the half second a bare modifier is kept for.
  const int now = ticks();
  ASSERT_TRUE(wait_until([&] { return ticks() >= now + 10; }, 30s)) << "the page stopped ticking";
  ASSERT_EQ(run_xdotool(screen_.name(), {"keyup", "alt"}), 0);

  // No window manager gives the keyboard back: the test does.
  ASSERT_EQ(run_xdotool(screen_.name(), {"windowfocus", "--sync", std::to_string(window_.id)}), 0);
  ASSERT_NO_FATAL_FAILURE(press_x_into_the_page());
  EXPECT_EQ(all_the_page_got(), "x");
  EXPECT_EQ(popups(), 0) << "the page opened a pop-up";
  EXPECT_EQ(server_.request_count("/went-full"), 0) << "the page went full screen";
}

// A click or a scroll into the page with Ctrl held is the page's own
// (Ctrl+click on a link, Ctrl+wheel): the page gets the Control first, then
// the pointer's event, as the user did them.
struct PointerRow {
  std::string name;
  std::vector<std::string> act;  // as xdotool takes them, at the page's middle
  std::string page_gets;
  friend void PrintTo(const PointerRow& row, std::ostream* out) { *out << row.name; }
};

class PointerWithCtrl : public ModifierKeys, public ::testing::WithParamInterface<PointerRow> {};

TEST_P(PointerWithCtrl, ReachesThePageControlFirst) {
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/mod?quiet")}, "Modifier page \u2014 Velmorin"));
  ASSERT_TRUE(wait_for_requests("/tick?1", 1)) << "the page does not run";
  ASSERT_NO_FATAL_FAILURE(move_pointer_to_page());
  std::vector<std::string> keys{"keydown", "ctrl"};
  keys.insert(keys.end(), GetParam().act.begin(), GetParam().act.end());
  keys.insert(keys.end(), {"keyup", "ctrl"});
  ASSERT_EQ(run_xdotool(screen_.name(), keys), 0);
  ASSERT_NO_FATAL_FAILURE(press_x_into_the_page());
  EXPECT_EQ(all_the_page_got(), GetParam().page_gets);
}

INSTANTIATE_TEST_SUITE_P(ClickAndWheel, PointerWithCtrl,
                         ::testing::Values(PointerRow{"Click", {"click", "1"}, "Control mousedown x"},
                                           PointerRow{"Wheel", {"click", "5"}, "Control wheel x"}),
                         [](const ::testing::TestParamInfo<PointerRow>& info) { return info.param.name; });

}  // namespace
}  // namespace velmorin::e2e
