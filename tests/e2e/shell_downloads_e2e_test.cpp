// A download in the real browser: a file from a loopback server lands in the
// XDG downloads folder of a desktop made for the test, next to a file of the
// same name that it leaves alone, and its row shows on about:downloads.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/files.h"
#include "screen_input.h"
#include "shell_e2e_support.h"
#include "test_support/loopback_http_server.h"
#include "test_support/temp_dir.h"

namespace velmorin::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kContentTop = 84;          // the chrome's bars end here
constexpr std::uint32_t kOk = 0x4ade80;  // the "Completed" badge on the dark page

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ShellDownloads, AFileLandsInTheXdgDownloadsFolderAndItsRowShowsOnTheDownloadsPage) {
  PrivateDisplay screen(1400, 900);
  ASSERT_NE(screen.display(), nullptr) << "Xvfb did not start";
  TempDir temp;
  const auto home = temp.path() / "home";
  const auto config = temp.path() / "config";
  const auto downloads = home / "Fetched";
  ASSERT_TRUE(create_dirs(downloads));
  ASSERT_TRUE(create_dirs(config));
  ASSERT_TRUE(write_file_atomically(config / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n"));
  ASSERT_TRUE(write_file_atomically(downloads / "report.txt", "the user's own report"));
  const auto profile = temp.path() / "appdata";
  ASSERT_TRUE(create_dirs(profile / "Velmorin"));
  ASSERT_TRUE(write_file_atomically(profile / "Velmorin" / "prefs.json",
                                    R"({"https_only": false, "warn_on_close": false, "theme": "dark"})"));

  LoopbackHttpServer server;
  // The page sends itself to the file, which the engine downloads; the page stays.
  server.set_answer("/start", {.body = "<!doctype html><title>Start</title><body>start"
                                       "<script>setTimeout(function(){location.href='/get'},300)</script>"});
  server.set_answer("/get", {.body = "downloaded body",
                             .headers = {{"Content-Type", "application/octet-stream"},
                                         {"Content-Disposition", "attachment; filename=\"report.txt\""}}});

  auto env = browser_env(screen, profile);
  env["HOME"] = home.string();
  env["XDG_CONFIG_HOME"] = config.string();
  ChildProcess browser({VELMORIN_BINARY, server.url("/start")}, env);

  const auto landed = downloads / "report (1).txt";
  ASSERT_TRUE(wait_until([&] { return read_all(landed) == "downloaded body"; }, 60s))
      << "nothing landed in " << downloads;
  EXPECT_EQ(read_all(downloads / "report.txt"), "the user's own report");

  // The browser's window, by what its title ends with.
  const auto window_titled = [&](const std::string& ending) {
    std::optional<TopLevel> window;
    wait_until(
        [&] {
          for (const TopLevel& top : top_levels(screen.display()))
            if (top.name.ends_with(ending) && top.width > 100) window = top;
          return window.has_value();
        },
        30s);
    return window;
  };
  const auto start = window_titled("Velmorin");
  ASSERT_TRUE(start) << "no browser window";
  // Ctrl+J in the page opens the downloads page in its tab.
  ASSERT_EQ(run_xdotool(screen.name(), {"mousemove", "--sync", std::to_string(start->x + start->width / 2),
                                        std::to_string(start->y + start->height / 2), "click", "1"}),
            0);
  ASSERT_EQ(run_xdotool(screen.name(), {"key", "ctrl+j"}), 0);
  const auto window = window_titled("Downloads \u2014 Velmorin");
  ASSERT_TRUE(window) << "Ctrl+J did not open the downloads page";
  // The finished row's green "Completed" badge: the empty page has no green.
  Screenshot shot;
  const bool row_shown = wait_until(
      [&] {
        shot = take_screenshot(screen.display());
        const int x = window->x, y = window->y + kContentTop;
        const double share = shot.share_near(x, y, window->width, window->height - kContentTop, kOk, 40);
        return share * window->width * (window->height - kContentTop) >= 20;
      },
      30s);
  if (!row_shown) {
    const auto saved = std::filesystem::temp_directory_path() / "velmorin-downloads-page.ppm";
    shot.write_ppm(saved);
    ADD_FAILURE() << "no completed row on the downloads page; screenshot in " << saved;
  }
}

}  // namespace
}  // namespace velmorin::e2e
