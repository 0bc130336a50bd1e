// The real browser started with addresses on its command line: every address
// opens in a tab of its own, the last one active; and a load the engine
// refuses outright ends on the error page with the chrome's loading bar gone.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "shell_e2e_support.h"
#include "test_support/loopback_http_server.h"
#include "test_support/temp_dir.h"

namespace velmorin::e2e {
namespace {

// Below the chrome's bars (84 pixels) and inside the window's edges.
constexpr int kChromeHeight = 84;
constexpr int kContentTop = 100;
constexpr int kContentMargin = 20;

std::optional<TopLevel> window_named(Display* display, const std::string& name) {
  for (const TopLevel& top : top_levels(display))
    if (top.name == name) return top;
  return std::nullopt;
}

std::optional<TopLevel> browser_window(Display* display) {
  for (const TopLevel& top : top_levels(display))
    if (top.name.ends_with("Velmorin")) return top;
  return std::nullopt;
}

TEST(ShellStartAddresses, EveryAddressOpensInItsOwnTabTheLastActive) {
  constexpr std::uint32_t kFirstColor = 0xff7a00, kSecondColor = 0x1d4ed8;
  PrivateDisplay screen(1400, 900);
  ASSERT_NE(screen.display(), nullptr) << "Xvfb did not start";
  LoopbackHttpServer server;
  server.set_answer("/one", {.body = "<!doctype html><title>First Start Page</title>"
                                     "<body style=\"margin:0;background:#ff7a00\">"});
  server.set_answer("/two", {.body = "<!doctype html><title>Second Start Page</title>"
                                     "<body style=\"margin:0;background:#1d4ed8\">"});
  TempDir home;
  ChildProcess browser({VELMORIN_BINARY, server.url("/one"), server.url("/two")},
                       {{"DISPLAY", screen.name()}, {"LOCALAPPDATA", home.path().string()}});

  // Each address is loaded: each has a tab.
  ASSERT_TRUE(wait_until(
      [&] { return server.first_request("/one").has_value() && server.first_request("/two").has_value(); },
      std::chrono::seconds(60)))
      << "requested: /one " << server.first_request("/one").has_value() << ", /two "
      << server.first_request("/two").has_value();

  // The last one is the active tab: the window is titled after it and shows it.
  std::optional<TopLevel> window;
  ASSERT_TRUE(wait_until(
      [&] {
        return (window = window_named(screen.display(), "Second Start Page \u2014 Velmorin")).has_value();
      },
      std::chrono::seconds(60)))
      << "the window never took the second page's title";
  Screenshot shot;
  const int x = window->x + kContentMargin, y = window->y + kContentTop;
  const int w = window->width - 2 * kContentMargin, h = window->height - kContentTop - kContentMargin;
  const bool second_shown = wait_until(
      [&] {
        shot = take_screenshot(screen.display());
        return shot.width > 0 && shot.share_near(x, y, w, h, kSecondColor, 12) > 0.95;
      },
      std::chrono::seconds(60));
  const auto saved = std::filesystem::temp_directory_path() / "velmorin-start-addresses.ppm";
  if (!second_shown) shot.write_ppm(saved);
  EXPECT_TRUE(second_shown) << "the second page is not the one shown; screenshot in " << saved;
  EXPECT_LT(shot.share_near(x, y, w, h, kFirstColor, 12), 0.01);
  EXPECT_TRUE(browser.running());
}

TEST(ShellStartAddresses, ALoadOnARefusedPortEndsOnTheErrorPage) {
  // The dark theme's colours of the shell's own pages, and of the loading bar.
  constexpr std::uint32_t kErrorBackground = 0x07080f, kErrorHeading = 0xffffff;
  constexpr std::uint32_t kAccent = 0x818cf8, kAccent2 = 0x22d3ee;
  PrivateDisplay screen(1400, 900);
  ASSERT_NE(screen.display(), nullptr) << "Xvfb did not start";
  TempDir home;
  // The engine refuses port 9 before any request; nothing listens there either.
  ChildProcess browser({VELMORIN_BINARY, "http://127.0.0.1:9/"},
                       {{"DISPLAY", screen.name()}, {"LOCALAPPDATA", home.path().string()}});

  std::optional<TopLevel> window;
  ASSERT_TRUE(wait_until([&] { return (window = browser_window(screen.display())).has_value(); },
                         std::chrono::seconds(60)))
      << "no browser window";

  // The error page: its dark background over the page band, with its light
  // heading in the band's upper half (an engine's blank page is white, with
  // no text).
  Screenshot shot;
  const int band_x = window->x + kContentMargin, band_y = window->y + kContentTop;
  const int band_w = window->width - 2 * kContentMargin,
            band_h = window->height - kContentTop - kContentMargin;
  const bool error_shown = wait_until(
      [&] {
        shot = take_screenshot(screen.display());
        return shot.width > 0 &&
               shot.share_near(band_x, band_y, band_w, band_h, kErrorBackground, 10) > 0.8 &&
               shot.share_near(band_x, band_y, band_w, band_h / 2, kErrorHeading, 16) > 0.002;
      },
      std::chrono::seconds(60));
  const auto saved = std::filesystem::temp_directory_path() / "velmorin-refused-port.ppm";
  if (!error_shown) shot.write_ppm(saved);
  ASSERT_TRUE(error_shown) << "no error page; screenshot in " << saved;

  // The loading bar (the chrome's bottom rows) stays off for longer than one
  // sweep of its animation (1.1 s): the load has ended.
  const int bar_y = window->y + kChromeHeight - 6;
  std::optional<std::chrono::steady_clock::time_point> quiet_since;
  const bool stopped = wait_until(
      [&] {
        shot = take_screenshot(screen.display());
        const bool bar_shown =
            shot.width == 0 || shot.share_near(window->x, bar_y, window->width, 6, kAccent, 40) +
                                       shot.share_near(window->x, bar_y, window->width, 6, kAccent2, 40) >
                                   0.002;
        const auto now = std::chrono::steady_clock::now();
        if (bar_shown)
          quiet_since.reset();
        else if (!quiet_since)
          quiet_since = now;
        return quiet_since && now - *quiet_since > std::chrono::milliseconds(1500);
      },
      std::chrono::seconds(30));
  EXPECT_TRUE(stopped) << "the loading bar kept going";
  EXPECT_TRUE(browser.running());
}

}  // namespace
}  // namespace velmorin::e2e
