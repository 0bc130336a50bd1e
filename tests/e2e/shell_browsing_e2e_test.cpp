// The real browser used the way a person uses it, on a display of its own with
// pages from a loopback server: addresses and searches typed into the chrome's
// address bar with real key presses, the toolbar's Back and Forward and the tab
// strip's new-tab and close buttons clicked with the real mouse. Where each
// control sits is read from the chrome page itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chrome_layout.h"
#include "screen_input.h"
#include "shell_e2e_support.h"
#include "storage/storage.h"
#include "test_support/loopback_http_server.h"
#include "test_support/temp_dir.h"

namespace velmorin::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kWindowWidth = 1280;  // the main window's inner width
constexpr int kTitleBarHeight = 38;

std::string titled_page(const std::string& title) {
  return "<!doctype html><html><head><title>" + title + "</title></head><body>" + title + "</body></html>";
}

// The chrome page, laid out once per process (GTK starts only once).
ChromeLayout& chrome_layout() {
  static ChromeLayout* layout = [] {
    auto opened = ChromeLayout::open(kWindowWidth);
    if (!opened) {
      ADD_FAILURE() << "no chrome layout: " << opened.error().display();
      std::abort();
    }
    return opened->release();
  }();
  return *layout;
}

class Browsing : public ::testing::Test {
 protected:
  void SetUp() override {
    chrome_layout();
    ASSERT_NE(screen_.display(), nullptr) << "Xvfb did not start";
    // Every answer is fetched anew: going back must reach the server again.
    const std::vector<std::pair<std::string, std::string>> no_store{{"Cache-Control", "no-store"}};
    server_.set_answer("/first", {.body = titled_page("First page"), .headers = no_store});
    server_.set_answer("/second", {.body = titled_page("Second page"), .headers = no_store});
    server_.set_answer("/search", {.body = titled_page("Results"), .headers = no_store});
  }

  // What the screen showed when a test failed, for a look afterwards.
  void TearDown() override {
    if (!HasFailure() || !screen_.display()) return;
    const auto saved = std::filesystem::temp_directory_path() /
                       (std::string("velmorin-browsing-") +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ppm");
    if (take_screenshot(screen_.display()).write_ppm(saved)) std::cerr << "screenshot in " << saved << "\n";
  }

  // Starts the browser on a fresh profile holding these settings (JSON
  // members). The loopback server speaks plain http, so HTTPS-only is off.
  void start_browser(const std::string& settings, const std::vector<std::string>& addresses = {}) {
    const auto folder = home_.path() / "Velmorin";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "prefs.json")
        << "{\"https_only\": false" << (settings.empty() ? "" : ", ") << settings << "}";
    std::vector<std::string> argv{VELMORIN_BINARY};
    argv.insert(argv.end(), addresses.begin(), addresses.end());
    browser_ = std::make_unique<ChildProcess>(
        argv, std::map<std::string, std::string>{{"DISPLAY", screen_.name()},
                                                 {"LOCALAPPDATA", home_.path().string()},
                                                 {"GSK_RENDERER", "cairo"},
                                                 {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}});
  }

  // Starts the browser and waits until its window is titled `title` and its
  // chrome page is drawn, which is when a person can use it.
  void open_browser(const std::string& settings, const std::vector<std::string>& addresses,
                    const std::string& title) {
    start_browser(settings, addresses);
    ASSERT_TRUE(wait_for_window_title(title))
        << "no browser window titled " << title << ": " << window_title();
    ASSERT_TRUE(wait_for_address_field(1)) << "the chrome page is not drawn";
  }

  // The browser's main window once its title is `title` (the active tab's
  // title and the product name, or the product name alone for a new tab).
  bool wait_for_window_title(const std::string& title, std::chrono::milliseconds limit = 60s) {
    return wait_until(
        [&] {
          for (const TopLevel& top : top_levels(screen_.display()))
            if (top.name == title && top.width == kWindowWidth) {
              window_ = top;
              return true;
            }
          return false;
        },
        limit);
  }
  std::string window_title() {
    for (const TopLevel& top : top_levels(screen_.display()))
      if (top.id == window_.id) return top.name;
    return "<no window>";
  }

  // A real click at the middle of a chrome control, found in the chrome page
  // as it is with `tab_count` tabs.
  void click(const std::string& selector, int tab_count) {
    const auto box = chrome_layout().box(selector, tab_count);
    ASSERT_TRUE(box) << "the chrome page has no " << selector;
    ASSERT_EQ(run_xdotool(screen_.name(), {"mousemove", "--sync", std::to_string(window_.x + box->center_x()),
                                           std::to_string(window_.y + box->center_y()), "click", "1"}),
              0);
  }

  // The chrome page is drawn once the address field shows something (an
  // address or its placeholder): the page loads after the first tab's.
  bool wait_for_address_field(int tab_count) {
    const auto box = chrome_layout().box("#url", tab_count);
    if (!box) return false;
    return wait_until(
        [&] {
          const Screenshot shot = take_screenshot(screen_.display());
          if (shot.width == 0) return false;
          const int x = window_.x + box->x + 4, y = window_.y + box->y + 4;
          const std::uint32_t corner = shot.pixel(x, y);
          return shot.share_near(x, y, box->width - 8, box->height - 8, corner, 16) < 0.98;
        },
        60s);
  }

  // Clicks into the address field, selects what it shows and types the text
  // key by key, then Enter.
  void type_into_address_bar(const std::string& text, int tab_count) {
    click("#url", tab_count);
    ASSERT_EQ(run_xdotool(screen_.name(), {"key", "--clearmodifiers", "ctrl+a"}), 0);
    ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", text}), 0);
    ASSERT_EQ(run_xdotool(screen_.name(), {"key", "Return"}), 0);
  }

  // The pointer out of the chrome, so that no control is drawn hovered.
  void move_pointer_to_page() {
    ASSERT_EQ(
        run_xdotool(screen_.name(), {"mousemove", "--sync", std::to_string(window_.x + kWindowWidth / 2),
                                     std::to_string(window_.y + 400)}),
        0);
  }

  // The title bar's pixels, once two looks in a row agree (the tab strip is
  // rebuilt and repainted asynchronously).
  std::vector<std::uint8_t> settled_title_bar() {
    std::vector<std::uint8_t> last;
    std::vector<std::uint8_t> now;
    wait_until(
        [&] {
          last = std::move(now);
          now = title_bar_pixels();
          return !now.empty() && now == last;
        },
        10s);
    return now;
  }
  std::vector<std::uint8_t> title_bar_pixels() {
    const Screenshot shot = take_screenshot(screen_.display());
    std::vector<std::uint8_t> pixels;
    for (int y = window_.y; y < window_.y + kTitleBarHeight && y < shot.height; ++y) {
      const auto row = shot.rgb.begin() + (static_cast<std::ptrdiff_t>(y) * shot.width + window_.x) * 3;
      pixels.insert(pixels.end(), row, row + std::min(kWindowWidth, shot.width - window_.x) * 3);
    }
    return pixels;
  }

  bool wait_for_requests(const std::string& target, int count, std::chrono::milliseconds limit = 30s) {
    return wait_until([&] { return server_.request_count(target) >= count; }, limit);
  }

  PrivateDisplay screen_{1400, 900};
  LoopbackHttpServer server_;
  TempDir home_;
  TopLevel window_;
  std::unique_ptr<ChildProcess> browser_;
};

TEST_F(Browsing, TypedAddressesLoadAreRecordedAndBackAndForwardWalkThem) {
  ASSERT_NO_FATAL_FAILURE(open_browser("", {}, "Velmorin"));

  const std::string first = server_.url("/first"), second = server_.url("/second");
  type_into_address_bar(first, 1);
  ASSERT_TRUE(wait_for_requests("/first", 1)) << "the typed address was not requested";
  ASSERT_TRUE(wait_for_window_title("First page \u2014 Velmorin")) << window_title();
  type_into_address_bar(second, 1);
  ASSERT_TRUE(wait_for_requests("/second", 1)) << "the second typed address was not requested";
  ASSERT_TRUE(wait_for_window_title("Second page \u2014 Velmorin")) << window_title();

  // Back loads the first page again from the tab's own list, Forward the second.
  click("#btn-back", 1);
  EXPECT_TRUE(wait_for_requests("/first", 2)) << "Back did not load the first page again";
  EXPECT_TRUE(wait_for_window_title("First page \u2014 Velmorin")) << window_title();
  click("#btn-forward", 1);
  EXPECT_TRUE(wait_for_requests("/second", 2)) << "Forward did not load the second page again";
  EXPECT_TRUE(wait_for_window_title("Second page \u2014 Velmorin")) << window_title();

  // The window's Close quits (one tab), and the store holds every visit.
  click("#btn-close", 1);
  ASSERT_TRUE(wait_until([&] { return !browser_->running(); }, 30s)) << "the browser did not quit";
  EXPECT_EQ(browser_->exit_status(), 0);
  const auto database = home_.path() / "Velmorin" / "velmorin.db";
  ASSERT_TRUE(std::filesystem::exists(database));
  auto storage = open_storage(database);
  ASSERT_TRUE(storage) << storage.error().display();
  auto visits = list_recent_visits(*storage, 100);
  ASSERT_TRUE(visits) << visits.error().display();
  // One visit per finished load, going back and forward included. (The
  // engine reports a page's title only after its load has finished, so the
  // title recorded with a visit is not compared here.)
  std::map<std::string, int> loads;
  for (const Visit& visit : *visits) ++loads[visit.url];
  EXPECT_EQ(loads, (std::map<std::string, int>{{first, 2}, {second, 2}}));
}

TEST_F(Browsing, PlusOpensASecondTabAndItsCrossClosesIt) {
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/first")}, "First page \u2014 Velmorin"));
  move_pointer_to_page();
  const std::vector<std::uint8_t> one_tab = settled_title_bar();
  ASSERT_FALSE(one_tab.empty());

  click("#new-tab", 1);
  ASSERT_TRUE(wait_for_window_title("Velmorin")) << "the new tab is not the active one: " << window_title();
  type_into_address_bar(server_.url("/second"), 2);
  ASSERT_TRUE(wait_for_requests("/second", 1)) << "the new tab did not load a typed address";
  ASSERT_TRUE(wait_for_window_title("Second page \u2014 Velmorin")) << window_title();
  move_pointer_to_page();
  EXPECT_NE(settled_title_bar(), one_tab) << "the strip does not show a second tab";

  // The active second tab's cross closes it; the first tab is shown again,
  // not reloaded, and the strip looks as it did with one tab.
  click(".tab.active .close", 2);
  EXPECT_TRUE(wait_for_window_title("First page \u2014 Velmorin")) << window_title();
  move_pointer_to_page();
  EXPECT_TRUE(wait_until([&] { return title_bar_pixels() == one_tab; }, 10s))
      << "the strip differs from the one-tab strip";
  EXPECT_EQ(server_.request_count("/first"), 1);
  EXPECT_TRUE(browser_->running());
}

TEST_F(Browsing, TypedSearchTextGoesToTheChosenEngine) {
  const std::string engine = "\"web_search\": true, \"search_engine\": \"custom\", \"search_custom\": \"" +
                             server_.url("/search") + "?q=%s\"";
  ASSERT_NO_FATAL_FAILURE(open_browser(engine, {}, "Velmorin"));

  type_into_address_bar("red shoes & 50%", 1);
  EXPECT_TRUE(server_.wait_for_request("/search?q=red+shoes+%26+50%25", 60s))
      << "requests seen: " << ::testing::PrintToString(server_.requests());
  EXPECT_TRUE(wait_for_window_title("Results \u2014 Velmorin")) << window_title();
}

}  // namespace
}  // namespace velmorin::e2e
