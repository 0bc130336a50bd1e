// The shortcuts typed on keyboards of other layouts than US, with real key
// presses: on a layout whose letters are not Latin each shortcut is the key
// that has its letter in the keyboard's Latin layout (or on a US keyboard);
// on a Latin layout it is the letter typed, wherever the key is.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "browser_in_use.h"

namespace velmorin::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kPageGreen = 0x2e8b57;

struct Layouts {
  std::string name;
  std::string layouts;   // as setxkbmap names them
  std::string variants;  // likewise
  int active = 0;        // the layout that types
  // The key names, for xdotool, of the keys typed for Ctrl+T, W, L and F.
  std::string t, w, l, f;
  // A key whose Ctrl is no shortcut on this keyboard, though a US keyboard
  // has one there; pressed before Ctrl+T, it must open nothing.
  std::string no_shortcut = {};
  friend void PrintTo(const Layouts& layouts, std::ostream* out) { *out << layouts.name; }
};

class ShortcutsOnEveryLayout : public BrowserInUse, public ::testing::WithParamInterface<Layouts> {
 protected:
  void press(const std::string& keys) {
    ASSERT_EQ(run_xdotool(screen_.name(), {"key", "--clearmodifiers", keys}), 0) << keys;
  }
  void click_into_page() { click_in_window(kWindowWidth / 2, 400); }

  // Whether the page's green shows just below the chrome, where the find bar opens.
  bool find_bar_open() {
    const Screenshot shot = take_screenshot(screen_.display());
    return shot.share_near(window_.x + 10, window_.y + kChromeBarsHeight + 6, 200, 30, kPageGreen, 24) < 0.95;
  }
  bool address_field_focused() {
    const auto box = chrome_layout().box("#address", 1);
    if (!box) return false;
    const Screenshot shot = take_screenshot(screen_.display());
    return shot.width > 0 &&
           address_box_shows_focus(shot, window_.x + box->x, window_.y + box->y - 1, box->width, 3);
  }
};

// Each shortcut acts once: a second new tab would stay after one Ctrl+W,
// and a second Ctrl+W would close the last tab and quit.
TEST_P(ShortcutsOnEveryLayout, ActOnce) {
  const Layouts& keyboard = GetParam();
  ASSERT_TRUE(set_keyboard_layouts(screen_.name(), keyboard.layouts, keyboard.variants, keyboard.active))
      << "the display took no layouts " << keyboard.layouts;
  serve_page("/green",
             "<!doctype html><title>Green page</title><body style=\"background:#2e8b57;height:100vh\">");
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/green")}, "Green page \u2014 Velmorin"));

  if (!keyboard.no_shortcut.empty()) {
    click_into_page();
    press("ctrl+" + keyboard.no_shortcut);
  }
  click_into_page();
  press("ctrl+" + keyboard.t);
  ASSERT_TRUE(wait_for_window_title("Velmorin", 20s)) << "Ctrl+T opened no tab: " << window_title();
  click_into_page();
  press("ctrl+" + keyboard.w);
  ASSERT_TRUE(wait_for_window_title("Green page \u2014 Velmorin", 20s))
      << "Ctrl+T and Ctrl+W did not leave the first tab: " << window_title();

  click_into_page();
  ASSERT_TRUE(wait_until([&] { return !address_field_focused(); }, 20s))
      << "the click left the focus in the bar";
  press("ctrl+" + keyboard.l);
  ASSERT_TRUE(wait_until([&] { return address_field_focused(); }, 20s)) << "Ctrl+L did not focus the address";

  press("ctrl+" + keyboard.f);
  ASSERT_TRUE(wait_until([&] { return find_bar_open(); }, 20s)) << "Ctrl+F opened no find bar";
  EXPECT_TRUE(browser_->running());
}

INSTANTIATE_TEST_SUITE_P(
    Keyboards, ShortcutsOnEveryLayout,
    ::testing::Values(
        // Russian typing, US the first layout, Latin only in the second, and none at all.
        Layouts{"RussianAfterUs", "us,ru", ",", 1, "Cyrillic_ie", "Cyrillic_tse", "Cyrillic_de",
                "Cyrillic_a"},
        Layouts{"RussianBeforeUs", "ru,us", ",", 0, "Cyrillic_ie", "Cyrillic_tse", "Cyrillic_de",
                "Cyrillic_a"},
        Layouts{"RussianAlone", "ru", "", 0, "Cyrillic_ie", "Cyrillic_tse", "Cyrillic_de", "Cyrillic_a"},
        Layouts{"GreekAfterUs", "us,gr", ",", 1, "Greek_tau", "Greek_finalsmallsigma", "Greek_lambda",
                "Greek_phi"},
        // Latin layouts whose letters sit elsewhere: W is where US has Z on
        // AZERTY; T, L and F are where US has K, P and U on Dvorak.
        Layouts{"French", "fr", "", 0, "t", "w", "l", "f"},
        Layouts{"Dvorak", "us", "dvorak", 0, "t", "w", "l", "f"},
        // Russian typing beside a Latin layout other than US: T, W, L and F
        // are where Dvorak has them, not where a US keyboard has them.
        Layouts{"RussianAfterDvorak", "us,ru", "dvorak,", 1, "Cyrillic_el", "Cyrillic_be", "Cyrillic_ze",
                "Cyrillic_en"},
        // Russian beside AZERTY: the key of б has a semicolon on AZERTY (a
        // Latin layout all the same), where US has the comma of Ctrl+,.
        Layouts{"RussianAfterFrench", "fr,ru", ",", 1, "Cyrillic_ie", "Cyrillic_ya", "Cyrillic_de", "Cyrillic_a",
                "Cyrillic_be"}),
    [](const ::testing::TestParamInfo<Layouts>& info) { return info.param.name; });

}  // namespace
}  // namespace velmorin::e2e
