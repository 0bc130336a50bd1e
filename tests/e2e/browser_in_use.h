#pragma once
// The real browser on a display of its own with pages from a loopback server,
// driven with real mouse clicks and key presses. Where each chrome control
// sits is read from the chrome page itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chrome_layout.h"
#include "screen_input.h"
#include "shell_e2e_support.h"
#include "test_support/loopback_http_server.h"
#include "test_support/temp_dir.h"

namespace velmorin::e2e {

inline constexpr int kWindowWidth = 1280;  // the main window's inner width
inline constexpr int kTitleBarHeight = 38;

inline std::string titled_page(const std::string& title) {
  return "<!doctype html><html><head><title>" + title + "</title></head><body>" + title + "</body></html>";
}

// The chrome page, laid out once per process (GTK starts only once).
inline ChromeLayout& chrome_layout() {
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

class BrowserInUse : public ::testing::Test {
 protected:
  void SetUp() override {
    chrome_layout();
    ASSERT_NE(screen_.display(), nullptr) << "Xvfb did not start";
  }

  // Every answer is fetched anew: a reload or going back must reach the server again.
  void serve_page(const std::string& target, const std::string& html) {
    server_.set_answer(target, {.body = html, .headers = {{"Cache-Control", "no-store"}}});
  }

  // What the screen showed when a test failed, for a look afterwards.
  void TearDown() override {
    if (!HasFailure() || !screen_.display()) return;
    const auto saved = std::filesystem::temp_directory_path() /
                       (std::string("velmorin-") +
                        ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "-" +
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
    auto env = browser_env(screen_, home_.path());
    for (const auto& [name, value] : extra_env_) env[name] = value;
    browser_ = std::make_unique<ChildProcess>(argv, env);
  }

  // Starts the browser and waits until its window is titled `title` and its
  // chrome page is drawn, which is when a person can use it. Without
  // addresses it comes back on a new-tab page (a kept session of one), not
  // on the product's answers site that a first start opens.
  void open_browser(const std::string& settings, const std::vector<std::string>& addresses,
                    const std::string& title) {
    if (addresses.empty()) {
      std::filesystem::create_directories(home_.path() / "Velmorin");
      std::ofstream(home_.path() / "Velmorin" / "tabs.json") << R"({"urls": ["about:newtab"]})";
    }
    start_browser(settings, addresses);
    ASSERT_TRUE(wait_for_window_title(title, start_wait(std::chrono::seconds(60))))
        << "no browser window titled " << title << "; windows: " << all_window_titles()
        << "; the server had " << server_.requests().size() << " requests";
    ASSERT_TRUE(wait_for_address_field(1)) << "the chrome page is not drawn";
  }

  // The browser's main window once its title is `title` (the active tab's
  // title and the product name, or the product name alone for a new tab).
  bool wait_for_window_title(const std::string& title,
                             std::chrono::milliseconds limit = std::chrono::seconds(60)) {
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
  // Every top-level window's title and size, to tell a slow page from a missing window.
  std::string all_window_titles() {
    std::string titles;
    for (const TopLevel& top : top_levels(screen_.display()))
      titles += "[" + top.name + " " + std::to_string(top.width) + "x" + std::to_string(top.height) + "] ";
    return titles.empty() ? "<none>" : titles;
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
    click_in_window(box->center_x(), box->center_y());
  }

  // A real click at a point of the window. The pointer comes from a pixel
  // aside: a move that waits for the pointer to get there waits long for one
  // that is there already.
  void click_in_window(int x, int y) {
    const std::string screen_x = std::to_string(window_.x + x), screen_y = std::to_string(window_.y + y);
    ASSERT_EQ(run_xdotool(screen_.name(), {"mousemove", std::to_string(window_.x + x + 1), screen_y,
                                           "mousemove", "--sync", screen_x, screen_y, "click", "1"}),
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
        start_wait(std::chrono::seconds(60)));
  }

  // Clicks into the address field, selects what it shows and types the text
  // key by key, then Enter, once the field shows the focus as a person sees it.
  void type_into_address_bar(const std::string& text, int tab_count) {
    click("#url", tab_count);
    type_into_focused_address_bar(text, tab_count);
  }
  // The same, once something else has given the address field the focus.
  void type_into_focused_address_bar(const std::string& text, int tab_count) {
    ASSERT_NO_FATAL_FAILURE(wait_for_address_focus(tab_count));
    ASSERT_EQ(run_xdotool(screen_.name(), {"key", "--clearmodifiers", "ctrl+a"}), 0);
    ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", text}), 0);
    ASSERT_EQ(run_xdotool(screen_.name(), {"key", "Return"}), 0);
  }

  // Waits until the address field shows the focus as a person sees it.
  void wait_for_address_focus(int tab_count) {
    const auto box = chrome_layout().box("#address", tab_count);
    ASSERT_TRUE(box) << "the chrome page has no #address";
    ASSERT_TRUE(wait_until(
        [&] {
          const Screenshot shot = take_screenshot(screen_.display());
          return shot.width > 0 && address_box_shows_focus(shot, window_.x + box->x, window_.y + box->y - 1,
                                                            box->width, 3);
        },
        std::chrono::seconds(20)))
        << "the address field did not take the focus";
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
        std::chrono::seconds(10));
    return now;
  }
  // The share of pixels (0 to 1) that differ between two captures of the
  // title bar; 1 when they are of different sizes.
  static double share_of_pixels_that_differ(const std::vector<std::uint8_t>& a,
                                            const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 1.0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i + 2 < a.size(); i += 3)
      if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++differing;
    return static_cast<double>(differing) / static_cast<double>(a.size() / 3);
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

  bool wait_for_requests(const std::string& target, int count,
                         std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return wait_until([&] { return server_.request_count(target) >= count; }, limit);
  }

  PrivateDisplay screen_{1400, 900};
  LoopbackHttpServer server_;
  TempDir home_;
  TopLevel window_;
  std::unique_ptr<ChildProcess> browser_;
  // More of the browser's environment, set before it starts, for a suite that
  // points it at its own services; these win over the defaults.
  std::map<std::string, std::string> extra_env_;
};

}  // namespace velmorin::e2e
