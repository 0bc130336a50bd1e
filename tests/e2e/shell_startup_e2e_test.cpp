// The real browser, started from the command line with a page on a loopback
// server, in a fresh profile on a display of its own: the page is requested,
// the window shows the chrome above the page, and the chrome follows the
// page's title.

#include <gtest/gtest.h>

#include <cstdlib>

#include "shell_e2e_support.h"
#include "test_support/loopback_http_server.h"
#include "test_support/temp_dir.h"

namespace velmorin::e2e {
namespace {

constexpr const char* kPageTitle = "Velmorin E2E Page";
constexpr std::uint32_t kPageColor = 0xff7a00;
constexpr std::uint32_t kTabStripColor = 0x0a0c17;  // the dark theme's title bar
constexpr std::uint32_t kToolbarColor = 0x0e1120;

std::string page_html() {
  return std::string("<!doctype html><html><head><title>") + kPageTitle +
         "</title></head><body style=\"margin:0;background:#ff7a00\"></body></html>";
}

TEST(ShellStartup, OpensTheCommandLinePageUnderTheChrome) {
  PrivateDisplay screen(1400, 900);
  ASSERT_NE(screen.display(), nullptr) << "Xvfb did not start";
  LoopbackHttpServer server;
  server.set_answer("/page", {.body = page_html()});
  TempDir home;

  ChildProcess browser({VELMORIN_BINARY, server.url("/page")}, {{"DISPLAY", screen.name()},
                                                                {"LOCALAPPDATA", home.path().string()},
                                                                {"GSK_RENDERER", "cairo"},
                                                                {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}});

  // The page given on the command line is requested from the server.
  ASSERT_TRUE(wait_until([&] { return server.first_request("/page").has_value(); },
                         start_wait(std::chrono::seconds(60))))
      << "the page was never requested";
  EXPECT_TRUE(browser.running());

  // The window is titled after the page once the chrome has its title.
  const std::string expected_title = std::string(kPageTitle) + " \u2014 Velmorin";
  TopLevel window;
  ASSERT_TRUE(wait_until(
      [&] {
        for (const TopLevel& top : top_levels(screen.display()))
          if (top.name == expected_title) {
            window = top;
            return true;
          }
        return false;
      },
      start_wait(std::chrono::seconds(60))))
      << "no window titled " << expected_title;
  EXPECT_EQ(window.width, 1280);
  EXPECT_EQ(window.height, 840);

  // The screen shows the chrome's bars above and the page below them.
  Screenshot shot;
  const auto painted = [&] {
    shot = take_screenshot(screen.display());
    if (shot.width == 0) return false;
    const int x = window.x, y = window.y;
    return shot.share_near(x + 20, y + 100, window.width - 40, window.height - 120, kPageColor, 12) > 0.95 &&
           shot.share_near(x + 600, y + 2, 400, 34, kTabStripColor, 6) > 0.9 &&
           shot.share_near(x + 150, y + 40, 200, 4, kToolbarColor, 10) +
                   shot.share_near(x + 600, y + 40, 400, 4, kToolbarColor, 10) >
               0.5;
  };
  const bool shown = wait_until(painted, start_wait(std::chrono::seconds(60)));
  // Kept only when it shows a failure: a passing run leaves nothing behind.
  const auto saved = std::filesystem::temp_directory_path() / "velmorin-shell-e2e.ppm";
  if (!shown) shot.write_ppm(saved);
  EXPECT_TRUE(shown) << "chrome and page not seen on screen; screenshot in " << saved;

  // The active tab's title is drawn in the strip: light text pixels in the
  // tab's label area of the dark title bar.
  const auto titled = [&] {
    shot = take_screenshot(screen.display());
    return shot.width > 0 && shot.share_near(window.x + 70, window.y + 12, 160, 16, 0xe6ebf4, 60) > 0.02;
  };
  EXPECT_TRUE(wait_until(titled, std::chrono::seconds(30))) << "no title drawn in the tab strip";
  ASSERT_TRUE(browser.running());

  // The chrome's Close button (the last 46 pixels of the title bar) quits the
  // browser with status 0: its only window had one tab.
  const int close_x = window.x + window.width - 23, close_y = window.y + 19;
  ASSERT_EQ(run_to_end({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(close_x),
                        std::to_string(close_y), "click", "1"},
                       {{"DISPLAY", screen.name()}}),
            0);
  ASSERT_TRUE(wait_until([&] { return !browser.running(); }, std::chrono::seconds(30))) << "still running";
  EXPECT_EQ(browser.exit_status(), 0);
}

}  // namespace
}  // namespace velmorin::e2e
