// A key's release belongs where its press went, and so do the presses the
// display repeats while it is held. The engine takes any key event a page is
// given, a release too, as the user's activation: a key pressed in the
// address bar, the find bar, a print dialog or another program and let go
// (or still held) once the page has the keyboard back must not reach the
// page, or its listeners open a pop-up in the user's name.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "browser_in_use.h"
#include "screen_input.h"

namespace velmorin::e2e {
namespace {

using namespace std::chrono_literals;

// Reports each key it is given, down and up, and each time it gets the
// keyboard; at every release but x's (the test's own key) it asks for a
// pop-up. Its find-bar word shows when found; loaded as "?print" it asks to
// be printed once loaded.
std::string release_page(const std::string& title) {
  return "<!doctype html><html><head><title>" + title + R"(</title></head>
<body style="height:100vh;margin:0"><p>needle</p><script>
function report(what) { new Image().src = '/' + what + '?' + Date.now() + Math.random(); }
addEventListener('keydown', function (e) { report('down-' + e.key); }, true);
addEventListener('keyup', function (e) {
  report('up-' + e.key);
  if (e.key !== 'x' && window.open('/popup')) report('popup-opened');
}, true);
addEventListener('focus', function () { report('focused'); });
setInterval(function () { if (String(getSelection()) === 'needle') report('found-needle'); }, 100);
if (location.search === '?print') addEventListener('load', function () { print(); });
</script></body></html>)";
}

// Where the key goes down.
enum class PressedIn { AddressBar, FindBar, OtherProgram, PrintDialog, PageThenAddressBar };

struct ReleaseRow {
  std::string name;
  PressedIn pressed_in;
  std::string key;  // as xdotool names it
  std::string up;   // its release as the page reports it
  friend void PrintTo(const ReleaseRow& row, std::ostream* out) { *out << row.name; }
};

class PageKeyReports : public BrowserInUse {
 protected:
  // The page's reports of `what`, whatever their query.
  int reports(const std::string& what) const {
    int count = 0;
    for (const std::string& target : server_.requests()) count += target.starts_with("/" + what + "?");
    return count;
  }
};

class ReleaseOfAKeyPressedElsewhere : public PageKeyReports,
                                      public ::testing::WithParamInterface<ReleaseRow> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(PageKeyReports::SetUp());
    serve_page("/keys", release_page("Keys"));
    serve_page("/typed", release_page("Typed keys"));
    serve_page("/popup", titled_page("Popup"));
  }

  void key(const std::string& action) {
    ASSERT_EQ(run_xdotool(screen_.name(), {action, GetParam().key}), 0) << action << " " << GetParam().key;
  }
  // The key goes down, something gives the page the keyboard back, and the
  // key comes up only once the page has it.
  void up_once_the_page_has_the_keyboard(int focused_before) {
    ASSERT_TRUE(wait_until([&] { return reports("focused") > focused_before; }, 30s))
        << "the page did not get the keyboard back";
    ASSERT_NO_FATAL_FAILURE(key("keyup"));
  }

  void type_in_address_bar() {
    ASSERT_NO_FATAL_FAILURE(click("#url", 1));
    ASSERT_NO_FATAL_FAILURE(wait_for_address_focus(1));
    ASSERT_EQ(run_xdotool(screen_.name(), {"key", "--clearmodifiers", "ctrl+a"}), 0);
    ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", server_.url("/typed")}), 0);
    ASSERT_NO_FATAL_FAILURE(key("keydown"));
    // The typed page in the view: the keyboard is the page's.
    ASSERT_TRUE(wait_for_window_title("Typed keys \u2014 Velmorin", 30s)) << window_title();
    ASSERT_NO_FATAL_FAILURE(key("keyup"));
  }

  // The key goes down in the page and comes up in the address bar, the
  // user having clicked there meanwhile; then the same key sends a typed
  // address, and comes up once the typed page has the keyboard.
  void hold_in_page_let_go_in_address_bar() {
    ASSERT_NO_FATAL_FAILURE(click_in_window(kWindowWidth / 2, 400));
    ASSERT_NO_FATAL_FAILURE(key("keydown"));
    ASSERT_TRUE(wait_until([&] { return reports("down-" + GetParam().up) > 0; }, 30s))
        << "the press did not reach the page";
    ASSERT_NO_FATAL_FAILURE(click("#url", 1));
    ASSERT_NO_FATAL_FAILURE(wait_for_address_focus(1));
    ASSERT_NO_FATAL_FAILURE(key("keyup"));
    ASSERT_NO_FATAL_FAILURE(type_in_address_bar());
  }

  void find_in_find_bar() {
    ASSERT_EQ(run_xdotool(screen_.name(), {"key", "--clearmodifiers", "ctrl+f"}), 0);
    ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", "needle"}), 0);
    ASSERT_TRUE(wait_until([&] { return reports("found-needle") > 0; }, 30s)) << "the find bar found nothing";
    const int focused = reports("focused");
    ASSERT_NO_FATAL_FAILURE(key("keydown"));
    ASSERT_NO_FATAL_FAILURE(up_once_the_page_has_the_keyboard(focused));
  }

  // Alt+Tab back into the browser: the key goes down in another program.
  void come_back_from_another_program() {
    const OtherWindow other(screen_.name());
    ASSERT_NE(other.id(), 0u) << "no other window to give the keyboard to";
    ASSERT_EQ(run_xdotool(screen_.name(), {"windowfocus", std::to_string(other.id())}), 0);
    ASSERT_TRUE(wait_until([&] { return other.has_keyboard(); }, 10s))
        << "the keyboard stayed with the browser";
    const int focused = reports("focused");
    ASSERT_NO_FATAL_FAILURE(key("keydown"));
    ASSERT_EQ(run_xdotool(screen_.name(), {"windowfocus", "--sync", std::to_string(window_.id)}), 0);
    ASSERT_NO_FATAL_FAILURE(up_once_the_page_has_the_keyboard(focused));
  }

  void cancel_print_dialog() {
    std::string host = server_.url("/").substr(std::string_view("http://").size());
    const std::string title = "Print \u2014 " + host.substr(0, host.find(':'));
    const auto dialog = settled_top_level(screen_.display(), title, 60s);
    ASSERT_TRUE(dialog) << "the page's print() opened no dialog";
    // Over the page, where the keyboard goes once the dialog is gone.
    const int x = window_.x + 300, y = window_.y + 400;
    ASSERT_EQ(run_xdotool(screen_.name(),
                          {"windowmove", "--sync", std::to_string(dialog->id), std::to_string(x),
                           std::to_string(y), "mousemove", "--sync", std::to_string(x + dialog->width / 2),
                           std::to_string(y + dialog->height / 2)}),
              0);
    const int focused = reports("focused");
    ASSERT_NO_FATAL_FAILURE(key("keydown"));
    const auto dialog_gone = [&] {
      for (const TopLevel& top : top_levels(screen_.display()))
        if (top.name == title) return false;
      return true;
    };
    ASSERT_TRUE(wait_until(dialog_gone, 10s)) << "the print dialog stayed";
    // No window manager gives the keyboard back: the test does.
    ASSERT_EQ(run_xdotool(screen_.name(), {"windowfocus", "--sync", std::to_string(window_.id)}), 0);
    ASSERT_NO_FATAL_FAILURE(up_once_the_page_has_the_keyboard(focused));
  }
};

// Only a key of the user's could let the page open a pop-up (the one row
// that clicks into the page lets no key of its come up there), and the one
// pressed elsewhere is not the page's.
TEST_P(ReleaseOfAKeyPressedElsewhere, NeitherReachesNorActivatesThePage) {
  const ReleaseRow& row = GetParam();
  const bool print = row.pressed_in == PressedIn::PrintDialog;
  ASSERT_NO_FATAL_FAILURE(
      open_browser("", {server_.url(print ? "/keys?print" : "/keys")}, "Keys \u2014 Velmorin"));
  switch (row.pressed_in) {
    case PressedIn::AddressBar:
      ASSERT_NO_FATAL_FAILURE(type_in_address_bar());
      break;
    case PressedIn::FindBar:
      ASSERT_NO_FATAL_FAILURE(find_in_find_bar());
      break;
    case PressedIn::OtherProgram:
      ASSERT_NO_FATAL_FAILURE(come_back_from_another_program());
      break;
    case PressedIn::PrintDialog:
      ASSERT_NO_FATAL_FAILURE(cancel_print_dialog());
      break;
    case PressedIn::PageThenAddressBar:
      ASSERT_NO_FATAL_FAILURE(hold_in_page_let_go_in_address_bar());
      break;
  }
  // The page's own key comes after the release: all before it is in.
  ASSERT_EQ(run_xdotool(screen_.name(), {"key", "x"}), 0);
  ASSERT_TRUE(wait_until([&] { return reports("up-x") > 0; }, 30s))
      << "the page in front did not get the x: " << window_title();
  EXPECT_EQ(reports("up-" + row.up), 0) << "the release reached the page";
  EXPECT_EQ(reports("popup-opened"), 0) << "the page opened a pop-up";
  EXPECT_EQ(server_.request_count("/popup"), 0) << "the page's pop-up loaded";
}

INSTANTIATE_TEST_SUITE_P(
    EveryElsewhere, ReleaseOfAKeyPressedElsewhere,
    ::testing::Values(ReleaseRow{"ReturnInTheAddressBar", PressedIn::AddressBar, "Return", "Enter"},
                      ReleaseRow{"EscapeInTheFindBar", PressedIn::FindBar, "Escape", "Escape"},
                      ReleaseRow{"AltInAnotherProgram", PressedIn::OtherProgram, "alt", "Alt"},
                      ReleaseRow{"EscapeInThePrintDialog", PressedIn::PrintDialog, "Escape", "Escape"},
                      ReleaseRow{"ReturnHeldInThePageLetGoInTheBar", PressedIn::PageThenAddressBar, "Return",
                                 "Enter"}),
    [](const ::testing::TestParamInfo<ReleaseRow>& info) { return info.param.name; });

// Sends itself on and opens a pop-up at each key it is given, down or up,
// but the test's own (x, a); reports each key, down and up.
std::string hostile_keys_page(const std::string& title) {
  return "<!doctype html><html><head><title>" + title + R"(</title></head>
<body style="height:100vh;margin:0"><script>
function report(what) { new Image().src = '/' + what + '?' + Date.now() + Math.random(); }
function act(e) {
  report((e.type === 'keydown' ? 'down-' : 'up-') + e.key);
  if (e.key === 'x' || e.key === 'a') return;
  if (window.open('/popup')) report('popup-opened');
  location.href = '/navigated';
}
addEventListener('keydown', act, true);
addEventListener('keyup', act, true);
</script></body></html>)";
}

using HeldKeyRepeats = PageKeyReports;

// The user sends a typed address with Return and keeps it down a moment:
// the display goes on repeating it after the browser has given the page the
// keyboard, into the page under the bar while the typed one is on its way
// and into the typed one once it is in. The repeats are the press made in
// the bar, not one into the page: neither page hears anything of them nor
// of the release, opens anything or goes anywhere, and the typed address
// loads. A key held down in the page still repeats there.
TEST_F(HeldKeyRepeats, OfReturnPressedInTheBarReachNothingInThePage) {
  ASSERT_TRUE(repeat_held_keys(screen_.name(), 150, 30)) << "the display does not repeat held keys";
  serve_page("/keys", hostile_keys_page("Keys"));
  // The page under the bar is still on screen as it gets the keyboard, for
  // longer than the display waits to repeat.
  server_.set_answer("/typed", {.body = hostile_keys_page("Typed keys"),
                                .headers = {{"Cache-Control", "no-store"}},
                                .delay = std::chrono::milliseconds(1000)});
  serve_page("/navigated", titled_page("Navigated"));
  serve_page("/popup", titled_page("Popup"));
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/keys")}, "Keys \u2014 Velmorin"));
  ASSERT_NO_FATAL_FAILURE(click("#url", 1));
  ASSERT_NO_FATAL_FAILURE(wait_for_address_focus(1));
  ASSERT_EQ(run_xdotool(screen_.name(), {"key", "--clearmodifiers", "ctrl+a"}), 0);
  ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", server_.url("/typed")}), 0);
  ASSERT_EQ(run_xdotool(screen_.name(), {"keydown", "Return"}), 0);
  ASSERT_TRUE(wait_for_window_title("Typed keys \u2014 Velmorin", 30s))
      << "the typed page is not in front: " << window_title();
  // Held on, as the user's finger is: input, not a wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  ASSERT_EQ(run_xdotool(screen_.name(), {"keyup", "Return"}), 0);
  // The page's own key comes after the release: all before it is in.
  ASSERT_EQ(run_xdotool(screen_.name(), {"key", "x"}), 0);
  ASSERT_TRUE(wait_until([&] { return reports("up-x") > 0; }, 30s))
      << "the typed page did not get the x: " << window_title();
  EXPECT_EQ(reports("down-Enter"), 0) << "a repeat reached the page";
  EXPECT_EQ(reports("up-Enter"), 0) << "the release reached the page";
  EXPECT_EQ(reports("popup-opened"), 0) << "the page opened a pop-up";
  EXPECT_EQ(server_.request_count("/popup"), 0) << "the page's pop-up loaded";
  EXPECT_EQ(server_.request_count("/navigated"), 0) << "the page sent itself on";

  // The display did repeat the held key, and a key held in the page repeats there.
  ASSERT_EQ(run_xdotool(screen_.name(), {"keydown", "a"}), 0);
  EXPECT_TRUE(wait_until([&] { return reports("down-a") >= 3; }, 30s))
      << "a key held in the page did not repeat there: " << reports("down-a") << " presses";
  ASSERT_EQ(run_xdotool(screen_.name(), {"keyup", "a"}), 0);
}

}  // namespace
}  // namespace velmorin::e2e
