// What a new user meets first, with the real browser on a display of its own:
// started the plain way (no renderer variables), the page is drawn; the
// window carries the program's name and icon; and web pages keep their own
// look whatever the browser's theme and the desktop's preference.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>

#include "shell_e2e_support.h"
#include "test_support/loopback_http_server.h"
#include "test_support/temp_dir.h"

namespace velmorin::e2e {
namespace {

constexpr const char* kPageTitle = "Velmorin Display Page";
// Below the chrome's bars (84 pixels) and inside the window's edges.
constexpr int kContentTop = 100;
constexpr int kContentMargin = 20;

// The variables the test suite sets to spare memory; a user has none of them.
const std::vector<std::string> kRendererVariables = {"GSK_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"};

struct Browser {
  PrivateDisplay screen{1400, 900};
  LoopbackHttpServer server;
  TempDir home;
  std::unique_ptr<ChildProcess> process;
  TopLevel window;

  // Starts the browser on the page and waits for its window, titled after it.
  ::testing::AssertionResult start(const std::string& page, const std::map<std::string, std::string>& env,
                                   const std::vector<std::string>& removed_env) {
    if (!screen.display()) return ::testing::AssertionFailure() << "Xvfb did not start";
    server.set_answer("/page", {.body = page});
    std::map<std::string, std::string> full_env = env;
    full_env["DISPLAY"] = screen.name();
    full_env["LOCALAPPDATA"] = home.path().string();
    process = std::make_unique<ChildProcess>(std::vector<std::string>{VELMORIN_BINARY, server.url("/page")},
                                             full_env, removed_env);
    const std::string title = std::string(kPageTitle) + " \u2014 Velmorin";
    const bool found = wait_until(
        [&] {
          for (const TopLevel& top : top_levels(screen.display()))
            if (top.name == title) {
              window = top;
              return true;
            }
          return false;
        },
        start_wait(std::chrono::seconds(60)));
    if (!found) return ::testing::AssertionFailure() << "no window titled " << title;
    return ::testing::AssertionSuccess();
  }

  // Waits until the page band of the window satisfies `drawn`; the last
  // screenshot is written to a file named after `label` when it never does.
  ::testing::AssertionResult wait_for_page(const std::string& label,
                                           const std::function<bool(const Screenshot&)>& drawn) {
    Screenshot shot;
    const bool seen = wait_until(
        [&] {
          shot = take_screenshot(screen.display());
          return shot.width > 0 && drawn(shot);
        },
        start_wait(std::chrono::seconds(60)));
    if (seen) return ::testing::AssertionSuccess();
    const auto saved = std::filesystem::temp_directory_path() / ("velmorin-" + label + ".ppm");
    shot.write_ppm(saved);
    return ::testing::AssertionFailure() << "page not drawn as expected; screenshot in " << saved;
  }

  int band_x() const { return window.x + kContentMargin; }
  int band_y() const { return window.y + kContentTop; }
  int band_width() const { return window.width - 2 * kContentMargin; }
  int band_height() const { return window.height - kContentTop - kContentMargin; }
};

int luminance(std::uint32_t rgb) {
  return (299 * static_cast<int>((rgb >> 16) & 255) + 587 * static_cast<int>((rgb >> 8) & 255) +
          114 * static_cast<int>(rgb & 255)) /
         1000;
}

// Share of the rectangle's pixels whose luminance differs from the most
// common one (the background) by more than `apart`: the readable text on it.
double contrasting_share(const Screenshot& shot, int x, int y, int w, int h, int apart) {
  std::array<int, 256> histogram{};
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) ++histogram[luminance(shot.pixel(i, j))];
  const int background =
      static_cast<int>(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
  int contrasting = 0;
  for (int level = 0; level < 256; ++level)
    if (std::abs(level - background) > apart) contrasting += histogram[level];
  return static_cast<double>(contrasting) / (static_cast<double>(w) * h);
}

TEST(ShellDisplay, ThePlainCommandDrawsThePage) {
  constexpr std::uint32_t kOrange = 0xff7a00, kBlue = 0x1d4ed8;
  Browser browser;
  ASSERT_TRUE(browser.start(std::string("<!doctype html><title>") + kPageTitle +
                                "</title><body style=\"margin:0;background:#ff7a00\">"
                                "<div style=\"margin-top:200px;height:200px;background:#1d4ed8\"></div>",
                            {}, kRendererVariables));
  // Both of the page's colours in the page band: not a uniform (blank) band.
  EXPECT_TRUE(browser.wait_for_page("plain-command", [&](const Screenshot& shot) {
    const int x = browser.band_x(), y = browser.band_y(), w = browser.band_width(), h = browser.band_height();
    return shot.share_near(x, y, w, h, kOrange, 12) > 0.4 && shot.share_near(x, y, w, h, kBlue, 12) > 0.15;
  }));
  EXPECT_TRUE(browser.process->running());
}

TEST(ShellDisplay, TheWindowCarriesTheProgramsNameAndIcon) {
  Browser browser;
  ASSERT_TRUE(
      browser.start(std::string("<!doctype html><title>") + kPageTitle + "</title>", {}, kRendererVariables));
  const auto names = window_class(browser.screen.display(), browser.window.id);
  ASSERT_TRUE(names.has_value()) << "no WM_CLASS";
  EXPECT_EQ(names->instance, "velmorin");
  EXPECT_EQ(names->name, "velmorin");

  // The icon is the program's own: mostly its indigo-to-teal face, with the
  // white mark on it (the generic icon has neither).
  const std::vector<std::uint32_t> icon = window_icon(browser.screen.display(), browser.window.id);
  ASSERT_FALSE(icon.empty()) << "no icon on the window";
  const auto count = [&](auto&& pick) { return std::count_if(icon.begin(), icon.end(), pick); };
  const auto face = count([](std::uint32_t p) {
    const int a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    return a > 200 && b > r + 40 && b > g + 20;
  });
  const auto mark = count([](std::uint32_t p) { return (p >> 24) > 200 && (p & 0xffffff) == 0xffffff; });
  EXPECT_GT(face, static_cast<long>(icon.size() / 3));
  EXPECT_GT(mark, static_cast<long>(icon.size() / 50));
}

// The tests look at windows the browser may close at any moment: a window
// gone between its listing and a question about it is no answer, and the
// test that asked goes on.
TEST(ShellDisplay, AWindowGoneBeforeTheQuestionAboutItEndsNothing) {
  PrivateDisplay screen(320, 240);
  ASSERT_NE(screen.display(), nullptr) << "Xvfb did not start";
  Display* other = XOpenDisplay(screen.name().c_str());
  ASSERT_NE(other, nullptr);
  const Window gone = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
  XMapWindow(other, gone);
  XSync(other, False);
  XDestroyWindow(other, gone);
  XSync(other, False);
  XCloseDisplay(other);

  EXPECT_FALSE(window_class(screen.display(), gone).has_value());
  EXPECT_TRUE(window_icon(screen.display(), gone).empty());
  for (const TopLevel& top : top_levels(screen.display())) EXPECT_NE(top.id, gone);
}

struct LookCase {
  const char* label;
  const char* theme;  // the browser's setting
  bool desktop_dark;  // the desktop's preference
};

// A page that takes the light or dark look it is offered, with no colours of
// its own: in either look its text must stand out from its background.
TEST(ShellDisplay, WebPagesStayReadableInEveryThemeAndDesktopLook) {
  const std::string page = std::string("<!doctype html><html><head><title>") + kPageTitle +
                           "</title><style>:root{color-scheme:light dark}"
                           "p{font:bold 64px sans-serif;margin:40px}</style></head>"
                           "<body><p>Readable text</p><p>MMMM WWWW</p></body></html>";
  for (const LookCase& look : {LookCase{"dark-theme", "dark", false}, LookCase{"light-theme", "light", false},
                               LookCase{"dark-theme-dark-desktop", "dark", true},
                               LookCase{"system-theme-dark-desktop", "system", true}}) {
    SCOPED_TRACE(look.label);
    Browser browser;
    const auto profile = browser.home.path() / "Velmorin";
    std::filesystem::create_directories(profile);
    std::ofstream(profile / "prefs.json") << "{\"theme\": \"" << look.theme << "\"}";
    std::map<std::string, std::string> env;
    if (look.desktop_dark) {
      const auto config = browser.home.path() / "config";
      std::filesystem::create_directories(config / "gtk-4.0");
      std::ofstream(config / "gtk-4.0" / "settings.ini")
          << "[Settings]\ngtk-application-prefer-dark-theme=1\n";
      env["XDG_CONFIG_HOME"] = config.string();
    }
    ASSERT_TRUE(browser.start(page, env, {}));
    // Readable for a while on end: the theme reaches the engine some time
    // after the first frame.
    std::optional<std::chrono::steady_clock::time_point> readable_since;
    EXPECT_TRUE(browser.wait_for_page(std::string("look-") + look.label, [&](const Screenshot& shot) {
      const bool readable =
          contrasting_share(shot, browser.band_x(), browser.band_y(), browser.band_width(), 260, 120) > 0.03;
      if (!readable) readable_since.reset();
      if (readable && !readable_since) readable_since = std::chrono::steady_clock::now();
      return readable_since && std::chrono::steady_clock::now() - *readable_since > std::chrono::seconds(2);
    }));
  }
}

}  // namespace
}  // namespace velmorin::e2e
