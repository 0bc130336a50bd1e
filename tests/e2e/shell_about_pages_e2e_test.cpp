// The browser's about: pages used with the real mouse on a display of their
// own: a theme picked on about:settings is saved to prefs.json and repaints
// the page, a fresh window shows the new-tab page, and a visit made in the test
// is listed on about:history and removed from velmorin.db with its row's
// button. Where each control sits is read from the same page laid out at the
// content area's size.

#include <gtest/gtest.h>

#include "account/account_page.h"
#include "base/files.h"
#include "pages/list_pages.h"
#include "pages/newtab_page.h"
#include "pages/settings_page.h"
#include "passwords/passwords_settings.h"
#include "privacy/list_update.h"
#include "profile/prefs.h"
#include "shell/core/default_browser_check.h"
#include "shell/default_browser/default_browser_query.h"
#include "shell/default_browser/default_browser_status.h"
#include "storage/storage.h"
// After the store's headers: X11's Status macro would rename their return type.
#include "browser_in_use.h"

namespace velmorin::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kContentTop = 84;  // the chrome's bars end here

class AboutPages : public BrowserInUse {
 protected:
  std::filesystem::path profile() const { return home_.path() / "Velmorin"; }
  int content_height() const { return window_.height - kContentTop; }

  // Where a control of the page sits on the screen, laid out from the same HTML.
  std::optional<std::pair<int, int>> on_screen(const std::string& html, const std::string& selector) {
    const auto box = chrome_layout().page_box(html, selector, kWindowWidth, content_height());
    if (!box) return std::nullopt;
    return std::pair{window_.x + box->center_x(), window_.y + kContentTop + box->center_y()};
  }

  void real_click(std::pair<int, int> at) {
    ASSERT_EQ(run_xdotool(screen_.name(), {"mousemove", "--sync", std::to_string(at.first),
                                           std::to_string(at.second), "click", "1"}),
              0);
  }

  // The share of a patch of the page area in this colour.
  double page_share_near(std::uint32_t color) {
    const Screenshot shot = take_screenshot(screen_.display());
    if (shot.width == 0) return 0;
    return shot.share_near(window_.x + 900, window_.y + kContentTop + 300, 300, 200, color, 12);
  }

  // The signed-out account page in a theme: each sign-in choice is a card with
  // its name above its help, the chosen one tinted, as laid out from the same
  // HTML and as drawn on the screen.
  void expect_sign_in_choices_drawn_as_cards(const std::string& theme, std::uint32_t chosen_fill,
                                             std::uint32_t card_fill) {
    ASSERT_NO_FATAL_FAILURE(open_browser("\"theme\": \"" + theme + "\"", {}, "Velmorin"));
    type_into_address_bar("about:account", 1);
    // The pointer stays on the address bar: no card is drawn hovered.
    ASSERT_TRUE(wait_for_window_title("Account \u2014 Velmorin")) << window_title();
    const std::string html = render_account_page(nullptr, "", SignInState{});
    const auto box = [&](const std::string& selector) {
      return chrome_layout().page_box(html, selector, kWindowWidth, content_height());
    };
    const auto chosen = box(".choice[data-choice=\"velmorin\"]");
    const auto other = box(".choice[data-choice=\"org\"]");
    const auto name = box(".choice[data-choice=\"velmorin\"] .name");
    const auto help = box(".choice[data-choice=\"velmorin\"] .help");
    ASSERT_TRUE(chosen && other && name && help) << "the account page has no sign-in choices";
    EXPECT_GE(help->y, name->y + name->height) << "the name and its help run together";
    EXPECT_GT(chosen->width, kWindowWidth / 3) << "a choice is not a card across the page";

    // The cards' fill at their right ends, away from their texts.
    Screenshot shot;
    const auto fill_share = [&](const ControlBox& card, std::uint32_t colour) {
      return shot.share_near(window_.x + card.x + card.width - 80, window_.y + kContentTop + card.y + 8, 60,
                             card.height - 16, colour, 6);
    };
    const bool drawn = wait_until(
        [&] {
          shot = take_screenshot(screen_.display());
          return shot.width > 0 && fill_share(*chosen, chosen_fill) > 0.9 &&
                 fill_share(*other, card_fill) > 0.9;
        },
        30s);
    const auto saved = std::filesystem::temp_directory_path() / ("velmorin-account-" + theme + ".ppm");
    if (!drawn || std::getenv("VELMORIN_E2E_KEEP_SCREENSHOTS")) shot.write_ppm(saved);
    EXPECT_TRUE(drawn) << "the choices are not drawn as the page's cards (chosen "
                       << fill_share(*chosen, chosen_fill) << ", other " << fill_share(*other, card_fill)
                       << "); screenshot in " << saved;
  }

  std::vector<Visit> stored_visits() {
    auto storage = open_storage(profile() / "velmorin.db");
    if (!storage) return {};
    return list_recent_visits(*storage, 100).value_or(std::vector<Visit>{});
  }
};

TEST_F(AboutPages, PickingAThemeOnTheSettingsPageSavesItAndRepaintsThePage) {
  ASSERT_NO_FATAL_FAILURE(open_browser("\"theme\": \"dark\"", {}, "Velmorin"));
  type_into_address_bar("about:settings", 1);
  ASSERT_TRUE(wait_for_window_title("Settings \u2014 Velmorin")) << window_title();
  // The settings page is written over the new-tab page, both the shell's.
  EXPECT_TRUE(wait_until([&] { return page_share_near(0x07080f) > 0.9; }, 30s))
      << "the dark page is not drawn";

  auto prefs = deserialize_prefs(read_file(profile() / "prefs.json").value_or(""));
  ASSERT_TRUE(prefs);
  ASSERT_EQ(prefs->theme, "dark");
  // The rows of other areas as the browser draws them: the desktop it shares
  // with this test, and no password manager paired.
  const DefaultBrowserCheck check;
  const std::string default_browser_row = render_default_browser_row_html(
      default_browser_status_for(query_default_browser_status(check.dirs), check));
  const std::string passwords_section = render_passwords_settings(AutofillState{}, std::nullopt);
  const std::string html = render_settings_page({.prefs = *prefs,
                                                 .permissions = {},
                                                 .profile_dir = profile(),
                                                 .list_host = default_list_sources().list_host,
                                                 .default_browser_row = default_browser_row,
                                                 .passwords_section = passwords_section});
  const auto light = on_screen(html, ".seg[data-pref=\"theme\"] button[data-value=\"light\"]");
  ASSERT_TRUE(light) << "the settings page has no Light button";
  real_click(*light);

  EXPECT_TRUE(wait_until(
      [&] {
        const auto saved = deserialize_prefs(read_file(profile() / "prefs.json").value_or(""));
        return saved && saved->theme == "light";
      },
      30s))
      << read_file(profile() / "prefs.json").value_or("<no prefs.json>");
  EXPECT_TRUE(wait_until([&] { return page_share_near(0xf6f7fb) > 0.9; }, 30s))
      << "the page did not turn light";
}

TEST_F(AboutPages, TheSignInChoicesAreCardsInTheDarkTheme) {
  expect_sign_in_choices_drawn_as_cards("dark", 0x191c33, 0x0d101d);
}

TEST_F(AboutPages, TheSignInChoicesAreCardsInTheLightTheme) {
  expect_sign_in_choices_drawn_as_cards("light", 0xedecfc, 0xffffff);
}

TEST_F(AboutPages, ANewTabShowsTheNewTabPage) {
  serve_page("/first", titled_page("First page"));
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/first")}, "First page \u2014 Velmorin"));
  ASSERT_EQ(run_xdotool(screen_.name(), {"mousemove", "--sync", std::to_string(window_.x + kWindowWidth / 2),
                                         std::to_string(window_.y + 400), "click", "1", "key", "ctrl+t"}),
            0);
  ASSERT_TRUE(wait_for_window_title("Velmorin")) << "Ctrl+T opened no new tab: " << window_title();
  // The logo's letter and dot are drawn where the new-tab page puts them.
  auto storage = open_storage(home_.path() / "layout.db");
  ASSERT_TRUE(storage);
  const auto logo = chrome_layout().page_box(render_newtab_page(*storage, false), ".logo svg", kWindowWidth,
                                             content_height());
  ASSERT_TRUE(logo);
  EXPECT_TRUE(wait_until(
      [&] {
        const Screenshot shot = take_screenshot(screen_.display());
        if (shot.width == 0) return false;
        const int x = window_.x + logo->x, y = window_.y + kContentTop + logo->y;
        return shot.share_near(x, y, logo->width, logo->height, 0x818cf8, 24) > 0.03 &&
               shot.share_near(x, y, logo->width, logo->height, 0x22d3ee, 24) > 0.003;
      },
      30s))
      << "no new-tab logo on the screen";
}

TEST_F(AboutPages, AVisitIsListedOnTheHistoryPageAndItsRowButtonDeletesIt) {
  serve_page("/visited", titled_page("Visited page"));
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/visited")}, "Visited page \u2014 Velmorin"));
  ASSERT_TRUE(wait_until([&] { return stored_visits().size() == 1; }, 30s)) << "the visit was not recorded";
  const Visit visit = stored_visits().front();

  type_into_address_bar("about:history", 1);
  ASSERT_TRUE(wait_for_window_title("History \u2014 Velmorin")) << window_title();
  // The page as the browser draws it from its own store: one row, today.
  auto storage = open_storage(profile() / "velmorin.db");
  ASSERT_TRUE(storage);
  const std::string html = render_history_page(*storage);
  const auto row = on_screen(html, "#list .item");
  const auto remove = on_screen(html, "#list .item .x");
  ASSERT_TRUE(row && remove) << "the history page lists no row";
  // The row's button shows while the pointer is over the row.
  ASSERT_EQ(run_xdotool(screen_.name(),
                        {"mousemove", "--sync", std::to_string(row->first), std::to_string(row->second)}),
            0);
  real_click(*remove);

  EXPECT_TRUE(wait_until([&] { return stored_visits().empty(); }, 30s))
      << "visit " << visit.id << " is still in velmorin.db";
  EXPECT_EQ(server_.request_count("/visited"), 1) << "removing the row opened the page";
}

}  // namespace
}  // namespace velmorin::e2e
