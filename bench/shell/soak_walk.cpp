// The real browser walked through ordinary use, round after round, with real
// key presses and clicks on a private display, against a small site served on
// loopback from here: a sign-in form, a comment posted and its POST reloaded,
// back and forward, a target=_blank tab and a window.open pop-up opened and
// closed, a download, an upload, a page of another site, and the browser's
// own history page (its filter typed into) and settings page (a search engine
// picked, the site permissions forgotten). Each round starts the browser on a
// fresh profile and quits it; it counts as crashed when the browser's process
// ends before the round's quit, and each check counts whether what was typed
// or clicked arrived whole (the server's records, the profile's files, the
// page on the screen).
//
//     soak_walk [--minutes M | --rounds N] [--binary PATH] [--env NAME=VALUE]...
//     soak_walk --keys-before-click N [--binary PATH] [--content-top PIXELS] [--key-delay MS]
//
// The second form only types into a sign-in form's two fields and clicks the
// next field and the submit button straight after the last key, N times, and
// counts the sign-ins that arrived whole; --content-top 0 with --binary
// bench/shell/bare_webview runs it in the bare webview. Keys are typed
// --key-delay milliseconds apart, in both forms: 60 unless given, a very fast
// typist's pace (--key-delay 12 is the machine pace of earlier runs).
//
// Not a test of the suite: it runs for as long as it is told. Run it from the
// source folder inside `dbus-run-session --`; it needs Xvfb and xdotool.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "pages/list_pages.h"
#include "pages/settings_page.h"
#include "passwords/passwords_settings.h"
#include "privacy/list_update.h"
#include "profile/prefs.h"
#include "profile/site_permissions.h"
#include "shell/core/default_browser_check.h"
#include "shell/default_browser/default_browser_query.h"
#include "shell/default_browser/default_browser_status.h"
#include "storage/storage.h"
// After the store's headers: X11's Status macro would rename their return type.
#include "e2e/browser_in_use.h"

namespace velmorin::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kScreenWidth = 1400;
constexpr int kScreenHeight = 4000;
// The settings page is walked in a window tall enough to show it whole, so that
// every control is clicked where the page lays it out, without scrolling. The
// rest of the walk keeps the window's own size, as on a person's desktop:
// every frame of a window four times as tall fills and copies four times the
// memory, and the engine hands the page its next key only between frames.
constexpr int kSettingsWindowHeight = 3900;
constexpr std::uint32_t kDarkPage = 0x07080f;  // the browser's own pages, dark theme
constexpr std::uint32_t kDangerText = 0xfecaca;  // a button that deletes, on those pages
constexpr std::uint32_t kFocusedField = 0xffe08a;  // a field of the walk's pages with the focus
constexpr std::uint32_t kControl = 0xbbccdd;  // the links and buttons of the walk's pages
constexpr std::uint32_t kFocusRing = 0x818cf8;  // around a field with the focus on the browser's own pages

// A rectangle of the screen, in its pixels.
struct ScreenArea {
  int x, y, width, height;
  std::pair<int, int> center() const { return {x + width / 2, y + height / 2}; }
};

struct Options {
  std::string binary = "build/src/app/velmorin";
  std::vector<std::pair<std::string, std::string>> env;
  std::optional<int> rounds;
  double minutes = 60;
  std::optional<int> keys_before_click;
  int content_top = kChromeBarsHeight;
  int key_delay_ms = 60;
};

// A control of the site's pages: every page puts its controls at fixed places.
struct Spot {
  int x;
  int y;
};
constexpr Spot kFirstField{200, 58};
constexpr Spot kSecondField{200, 118};
constexpr Spot kSubmit{110, 180};
constexpr Spot kLinkBlank{110, 58};
constexpr Spot kButtonPopup{110, 118};
constexpr Spot kLinkDownload{110, 178};
constexpr Spot kFileInput{200, 238};
constexpr Spot kUploadSubmit{110, 298};
constexpr Spot kLinkOtherSite{110, 358};
constexpr Spot kLinkNext{110, 58};

std::string page(const std::string& title, const std::string& body) {
  return "<!doctype html><html><head><meta charset=utf-8><title>" + title +
         "</title><style>body{margin:0;background:#dfe8f7;font:16px sans-serif}"
         "input,button,a{position:absolute;left:40px;box-sizing:border-box;height:36px}"
         "input{width:320px}input:focus{background:#ffe08a}button,a{width:140px;display:block;background:#bcd}"
         "</style></head><body>" +
         body + "</body></html>";
}
std::string at(int top) { return " style=\"top:" + std::to_string(top) + "px\""; }

std::string form_value(std::string text) {
  std::string out;
  for (char c : text) out += c == ' ' ? std::string("+") : std::string(1, c);
  return out;
}

// The requests after the first `earlier` ones.
std::vector<LoopbackHttpServer::Received> sent_since(std::vector<LoopbackHttpServer::Received> all, int earlier) {
  all.erase(all.begin(), all.begin() + std::min<std::ptrdiff_t>(earlier, std::ssize(all)));
  return all;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What one round found.
// With SOAK_SCREENSHOTS=<folder>, the screen of each check that failed is kept there.
struct Tally {
  Display* display = nullptr;
  int round = 0;
  int checks = 0;
  int failed = 0;
  std::vector<std::string> failures;
  void check(bool ok, const std::string& what) {
    ++checks;
    if (ok) return;
    ++failed;
    failures.push_back(what);
    if (const char* folder = std::getenv("SOAK_SCREENSHOTS"); folder && display)
      take_screenshot(display).write_ppm(std::filesystem::path(folder) /
                                         ("soak-" + std::to_string(round) + "-" + std::to_string(checks) + ".ppm"));
  }
};

class Walk {
 public:
  explicit Walk(const Options& options) : options_(options), other_site_("127.0.0.2") {
    const std::string other = other_site_.url("/lantern");
    serve(site_, "/start", page("Sign in", "<form method=post action=/signin>"
                                           "<input name=name autocomplete=off" + at(40) + ">"
                                           "<input name=pass type=password autocomplete=off" + at(100) + ">"
                                           "<button" + at(162) + ">Sign in</button></form>"));
    serve(site_, "/signin", page("Signed in", "<form method=post action=/comment>"
                                              "<input name=text autocomplete=off" + at(40) + ">"
                                              "<input name=more autocomplete=off" + at(100) + ">"
                                              "<button" + at(162) + ">Post</button></form>"));
    serve(site_, "/comment", page("Comment saved", "<a href=/tools" + at(40) + ">Next</a>"));
    serve(site_, "/tools",
          page("Tools", "<a href=/blank target=_blank" + at(40) + ">New tab</a>"
                        "<button onclick=\"window.open('/popup')\"" + at(100) + ">Pop-up</button>"
                        "<a href=/file.bin" + at(160) + ">Download</a>"
                        "<form method=post action=/upload enctype=multipart/form-data>"
                        "<input type=file name=file" + at(220) + "><button" + at(280) + ">Upload</button></form>"
                        "<a href=\"" + other + "\"" + at(340) + ">Lantern</a>"));
    serve(site_, "/blank", page("Blank target", "blank"));
    serve(site_, "/popup", page("Pop-up", "popup"));
    serve(site_, "/upload", page("Uploaded", "uploaded"));
    serve(other_site_, "/lantern", page("Lantern page", "lantern"));
  }

  // Rounds until the time or count is up; the totals.
  int run() {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long long>(options_.minutes * 60000));
    int rounds = 0, crashes = 0, checks = 0, failed = 0;
    while (options_.rounds ? rounds < *options_.rounds : std::chrono::steady_clock::now() < end) {
      ++rounds;
      const auto started = std::chrono::steady_clock::now();
      Tally tally{.display = screen_.display(), .round = rounds, .failures = {}};
      const bool crashed = round(rounds, tally);
      crashes += crashed ? 1 : 0;
      checks += tally.checks;
      failed += tally.failed;
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      std::printf("round %d: %s, %d of %d checks whole, %.0f s%s\n", rounds, crashed ? "CRASHED" : "no crash",
                  tally.checks - tally.failed, tally.checks, seconds, tally.failures.empty() ? "" : "; not whole:");
      for (const std::string& failure : tally.failures) std::printf("  - %s\n", failure.c_str());
      std::fflush(stdout);
    }
    std::printf("total: %d rounds, %d crashes, %d of %d checks whole\n", rounds, crashes, checks - failed, checks);
    return crashes == 0 && failed == 0 ? 0 : 1;
  }

  // Types into two fields of the sign-in form and clicks on straight after
  // the last key, `count` times; how many sign-ins arrived whole.
  int keys_before_click(int count) {
    int whole = 0;
    for (int n = 1; n <= count; ++n) {
      TempDir home;
      if (!start(home, site_.url("/start"), options_.content_top > 0)) {
        std::printf("try %d: the page did not show\n", n);
        continue;
      }
      const int before = site_.request_count("/signin");
      const std::string name = "walker" + std::to_string(n) + "x";
      const std::string pass = "pw" + std::to_string(n) + "-secret";
      click(kFirstField);
      type(name);
      click(kSecondField);
      type(pass);
      click(kSubmit);
      wait_until([&] { return site_.request_count("/signin") > before; }, 30s);
      const auto posted = site_.received_requests("/signin");
      const std::string got = posted.size() > static_cast<std::size_t>(before) ? posted.back().body : "<nothing>";
      const bool ok = got == "name=" + name + "&pass=" + pass;
      whole += ok ? 1 : 0;
      std::printf("try %d: %s %s\n", n, ok ? "whole" : "NOT WHOLE", got.c_str());
      std::fflush(stdout);
      stop_browser();
    }
    std::printf("keys before click: %d of %d sign-ins whole\n", whole, count);
    return whole;
  }

 private:
  static void serve(LoopbackHttpServer& server, const std::string& path, const std::string& html) {
    server.set_answer(path, {.body = html, .headers = {{"Cache-Control", "no-store"}}});
  }

  std::filesystem::path profile(const TempDir& home) const { return home.path() / "appdata" / "Velmorin"; }

  // The browser (or the bare webview) on `address`, its window found; false
  // when it did not show the page.
  bool start(const TempDir& home, const std::string& address, bool is_browser) {
    const auto folder = profile(home);
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(home.path() / "Downloads");
    std::filesystem::create_directories(home.path() / "config");
    std::ofstream(home.path() / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    std::ofstream(folder / "prefs.json") << R"({"https_only": false, "warn_on_close": false, "theme": "dark"})";
    std::ofstream(folder / "site-permissions.json")
        << R"({"answers": [{"origin": ")" << site_.url("") << R"(", "kind": "camera", "allow": true},)"
        << R"({"origin": ")" << other_site_.url("") << R"(", "kind": "location", "allow": false}]})";
    auto env = browser_env(screen_, home.path() / "appdata");
    env["HOME"] = home.path().string();
    env["XDG_CONFIG_HOME"] = (home.path() / "config").string();
    for (const auto& [name, value] : options_.env) env[name] = value;
    browser_ = std::make_unique<ChildProcess>(std::vector<std::string>{options_.binary, address}, env);
    const std::string title = is_browser ? "Sign in \u2014 Velmorin" : "";
    const bool shown = wait_until(
        [&] {
          for (const TopLevel& top : top_levels(screen_.display()))
            if ((is_browser ? top.name == title : top.width >= 1000) && top.height >= 600) {
              window_ = top;
              return true;
            }
          return false;
        },
        60s);
    if (!shown) return false;
    // The form's page is drawn: its background shows where the fields are not.
    return screen_shows({window_.x + 600, window_.y + options_.content_top + 300, 200, 100}, 0xdfe8f7, 6, 0.95,
                        60s);
  }

  // The window made `height` pixels tall; false when it did not take that size.
  bool resize_window(int height) {
    run_xdotool(screen_.name(),
                {"windowsize", std::to_string(window_.id), std::to_string(kWindowWidth), std::to_string(height)});
    return wait_until(
        [&] {
          for (const TopLevel& top : top_levels(screen_.display()))
            if (top.id == window_.id && top.height == height) {
              window_ = top;
              return true;
            }
          return false;
        },
        10s);
  }

  void stop_browser() { browser_.reset(); }

  bool alive() { return browser_ && browser_->running(); }

  void click(Spot spot) {
    run_xdotool(screen_.name(), {"mousemove", "--sync", std::to_string(window_.x + spot.x),
                                 std::to_string(window_.y + options_.content_top + spot.y), "click", "1"});
  }
  // A click into a field of the walk's pages, and a look until the field
  // shows the focus, as a person sees it before typing. Keys typed at once
  // could reach the page before the click did: the engine hands a page its
  // keys and its mouse events in two queues. The keys typed just before the
  // next click are what the walk looks at.
  void click_field(Spot spot) {
    click(spot);
    screen_shows({window_.x + spot.x - 100, window_.y + options_.content_top + spot.y - 8, 200, 16}, kFocusedField,
                 6, 0.9, 10s);
  }
  // A click on a link or button of the walk's pages once it is drawn: the
  // title of a page shown again by Back can come before its links are.
  void click_control(Spot spot) {
    screen_shows({window_.x + spot.x - 50, window_.y + options_.content_top + spot.y - 16, 100, 4}, kControl, 6,
                 0.9, 10s);
    click(spot);
  }
  void click_on_screen(std::pair<int, int> at) {
    run_xdotool(screen_.name(),
                {"mousemove", "--sync", std::to_string(at.first), std::to_string(at.second), "click", "1"});
  }
  void type(const std::string& text) {
    run_xdotool(screen_.name(), {"type", "--delay", std::to_string(options_.key_delay_ms), text});
  }
  void keys(const std::string& combo) { run_xdotool(screen_.name(), {"key", "--clearmodifiers", combo}); }

  bool title_is(const std::string& title, std::chrono::milliseconds limit = 30s) {
    const std::string full = title.empty() ? "Velmorin" : title + " \u2014 Velmorin";
    return wait_until(
        [&] {
          for (const TopLevel& top : top_levels(screen_.display()))
            if (top.id == window_.id && top.name == full) return true;
          return false;
        },
        limit);
  }

  void go_to(const std::string& address) {
    const auto box = chrome_layout().box("#url", 1);
    if (box) click_on_screen({window_.x + box->center_x(), window_.y + box->center_y()});
    // Keys typed before the click took effect would reach the page.
    if (const auto address_box = chrome_layout().box("#address", 1))
      wait_until(
          [&] {
            const Screenshot shot = take_screenshot(screen_.display());
            return shot.width > 0 && address_box_shows_focus(shot, window_.x + address_box->x,
                                                              window_.y + address_box->y - 1, address_box->width, 3);
          },
          10s);
    keys("ctrl+a");
    type(address);
    keys("Return");
  }

  // Waits until the screen shows a colour of a control around its place: a
  // window grown for a page is drawn by the page only once the page has taken
  // its new size, and a click beyond the page's old size reaches nothing.
  bool drawn_near(std::pair<int, int> at, std::uint32_t colour) {
    return screen_shows({at.first - 40, at.second - 6, 80, 12}, colour, 40, 0.03, 20s);
  }

  // Waits until at least `share` of the screen's rectangle is within
  // `tolerance` of the colour; false once `limit` has passed.
  bool screen_shows(ScreenArea area, std::uint32_t colour, int tolerance, double share,
                    std::chrono::milliseconds limit) {
    return wait_until(
        [&] {
          const Screenshot shot = take_screenshot(screen_.display());
          return shot.width > 0 &&
                 shot.share_near(area.x, area.y, area.width, area.height, colour, tolerance) > share;
        },
        limit);
  }

  // Where a control of a page the browser writes sits on the screen.
  std::optional<ScreenArea> area_on_screen(const std::string& html, const std::string& selector) {
    const auto box =
        chrome_layout().page_box(html, selector, kWindowWidth, window_.height - options_.content_top);
    if (!box) return std::nullopt;
    return ScreenArea{window_.x + box->x, window_.y + options_.content_top + box->y, box->width, box->height};
  }
  // The middle of that control, where a click goes.
  std::optional<std::pair<int, int>> on_screen(const std::string& html, const std::string& selector) {
    const auto area = area_on_screen(html, selector);
    if (!area) return std::nullopt;
    return area->center();
  }

  std::string settings_html(const std::filesystem::path& folder) {
    auto prefs = deserialize_prefs(read_text(folder / "prefs.json"));
    auto permissions = deserialize_site_permissions(read_text(folder / "site-permissions.json"));
    if (!prefs || !permissions) return {};
    const DefaultBrowserCheck check;
    const std::string default_browser_row = render_default_browser_row_html(
        default_browser_status_for(query_default_browser_status(check.dirs), check));
    const std::string passwords_section = render_passwords_settings(AutofillState{}, std::nullopt);
    return render_settings_page({.prefs = *prefs,
                                 .permissions = permissions->answers,
                                 .profile_dir = folder,
                                 .list_host = default_list_sources().list_host,
                                 .default_browser_row = default_browser_row,
                                 .passwords_section = passwords_section});
  }

  // One walk; true when the browser's process ended before its quit.
  bool round(int number, Tally& tally) {
    TempDir home;
    const auto folder = profile(home);
    const std::string id = std::to_string(number);
    if (!start(home, site_.url("/start?round=" + id), true)) {
      tally.check(false, "the sign-in page did not show");
      const bool crashed = !alive();
      stop_browser();
      return crashed;
    }
    // Sign in: each field typed, and the next one (or the button) clicked straight after.
    const std::string name = "walker" + id + "x";
    const std::string pass = "pw" + id + "-secret";
    // The site serves every round: what this round sent comes after what the earlier ones did.
    const int signins_before = site_.request_count("/signin");
    click_field(kFirstField);
    type(name);
    click_field(kSecondField);
    type(pass);
    click(kSubmit);
    wait_until([&] { return site_.request_count("/signin") > signins_before || !alive(); }, 30s);
    const auto signins = sent_since(site_.received_requests("/signin"), signins_before);
    tally.check(signins.size() == 1 && signins.back().body == "name=" + name + "&pass=" + pass,
                "sign-in: " + (signins.empty() ? std::string("nothing") : signins.back().body));
    if (!alive()) return finish(tally);

    // A comment posted the same way, then its POST reloaded.
    tally.check(title_is("Signed in"), "the signed-in page did not show");
    const std::string comment = "fast words here " + id;
    const int comments_before = site_.request_count("/comment");
    click_field(kFirstField);
    type(comment);
    click_field(kSecondField);
    type("and more");
    click(kSubmit);
    wait_until([&] { return site_.request_count("/comment") > comments_before || !alive(); }, 30s);
    const auto comments = sent_since(site_.received_requests("/comment"), comments_before);
    tally.check(!comments.empty() && comments.front().body == "text=" + form_value(comment) + "&more=and+more",
                "comment: " + (comments.empty() ? std::string("nothing") : comments.front().body));
    tally.check(title_is("Comment saved"), "the comment page did not show");
    keys("F5");
    tally.check(wait_until([&] { return site_.request_count("/comment") > comments_before + 1 || !alive(); }, 30s) &&
                    site_.received_requests("/comment").back().method == "POST",
                "the reload did not post again");
    if (!alive()) return finish(tally);

    // Back and forward.
    keys("alt+Left");
    tally.check(title_is("Signed in"), "back did not show the signed-in page");
    keys("alt+Right");
    tally.check(title_is("Comment saved"), "forward did not show the comment page");
    click_control(kLinkNext);
    tally.check(title_is("Tools"), "the tools page did not show");
    if (!alive()) return finish(tally);

    // A target=_blank tab and a pop-up, each opened and closed.
    click_control(kLinkBlank);
    tally.check(title_is("Blank target"), "the target=_blank tab did not show");
    keys("ctrl+w");
    tally.check(title_is("Tools"), "closing the new tab did not come back to the tools page");
    click_control(kButtonPopup);
    tally.check(title_is("Pop-up"), "the pop-up did not show");
    keys("ctrl+w");
    tally.check(title_is("Tools"), "closing the pop-up did not come back to the tools page");
    if (!alive()) return finish(tally);

    // A download.
    const std::string download = "downloaded " + id;
    site_.set_answer("/file.bin", {.body = download,
                                   .headers = {{"Content-Type", "application/octet-stream"},
                                               {"Content-Disposition", "attachment; filename=\"soak.bin\""}}});
    click_control(kLinkDownload);
    tally.check(wait_until([&] { return read_text(home.path() / "Downloads" / "soak.bin") == download; }, 30s),
                "the download did not land whole");

    // An upload through the file chooser.
    const auto upload = home.path() / "upload.txt";
    const std::string uploaded = "uploaded text " + id;
    std::ofstream(upload) << uploaded;
    click(kFileInput);
    const auto chooser = wait_until(
        [&] {
          for (const TopLevel& top : top_levels(screen_.display()))
            if (top.id != window_.id && top.width > 200) return true;
          return false;
        },
        20s);
    if (chooser) {
      std::this_thread::sleep_for(1s);  // the chooser takes the keyboard once drawn
      keys("ctrl+l");
      type(upload.string());
      keys("Return");
      wait_until(
          [&] {
            for (const TopLevel& top : top_levels(screen_.display()))
              if (top.id != window_.id && top.width > 200) return false;
            return true;
          },
          20s);
      click_control(kUploadSubmit);
    }
    tally.check(wait_until(
                    [&] {
                      const auto got = site_.received_requests("/upload");
                      return !got.empty() && got.back().body.find(uploaded) != std::string::npos;
                    },
                    30s),
                "the upload did not arrive whole");
    if (!alive()) return finish(tally);

    // Another site's page, by a link of the tools page.
    keys("alt+Left");
    title_is("Tools");
    click_control(kLinkOtherSite);
    tally.check(title_is("Lantern page"), "the other site's page did not show");

    // The history page: its filter leaves the one row of the lantern page, so
    // the place of the second row (on screen in a window of any size) empties.
    go_to("about:history");
    tally.check(title_is("History"), "the history page did not show");
    if (auto storage = open_storage(folder / "velmorin.db")) {
      const std::string html = render_history_page(*storage);
      const auto filter = area_on_screen(html, "#filter");
      const auto second_row = area_on_screen(html, "#list .item + .item");
      if (filter && second_row) {
        click_on_screen(filter->center());
        // Typed once the field shows its focus ring, as a person sees it.
        screen_shows({filter->x + filter->width / 4, filter->y - 5, filter->width / 2, 4}, kFocusRing, 24, 0.2,
                     10s);
        type("lantern");
        tally.check(screen_shows(*second_row, kDarkPage, 6, 0.98, 10s),
                    "the history filter left the other rows shown");
      } else {
        tally.check(false, "the history page has no filter or rows");
      }
    }
    if (!alive()) return finish(tally);

    // The settings page: a search engine picked, the site permissions forgotten.
    go_to("about:settings");
    tally.check(title_is("Settings"), "the settings page did not show");
    tally.check(resize_window(kSettingsWindowHeight), "the window did not grow to show the settings page whole");
    std::this_thread::sleep_for(500ms);
    const std::string html = settings_html(folder);
    // The engines show once searching from the address bar is on.
    const auto web_search = on_screen(html, ".switch[data-pref=\"web_search\"]");
    if (web_search) click_on_screen(*web_search);
    tally.check(web_search && wait_until(
                                  [&] {
                                    const auto prefs = deserialize_prefs(read_text(folder / "prefs.json"));
                                    return prefs && prefs->web_search;
                                  },
                                  10s),
                "the web search switch click did not save");
    const auto brave = on_screen(settings_html(folder),
                                 ".seg[data-pref=\"search_engine\"] button[data-value=\"brave\"]");
    if (brave) click_on_screen(*brave);
    tally.check(brave && wait_until(
                             [&] {
                               const auto prefs = deserialize_prefs(read_text(folder / "prefs.json"));
                               return prefs && prefs->search_engine == "brave";
                             },
                             10s),
                "the search engine button click did not save");
    const auto forget = on_screen(settings_html(folder), "button.chip.danger");
    const bool forget_drawn = forget && drawn_near(*forget, kDangerText);
    if (forget_drawn) click_on_screen(*forget);
    const std::string forget_place =
        forget ? " at " + std::to_string(forget->first) + "," + std::to_string(forget->second) : std::string();
    tally.check(forget_drawn && wait_until(
                                    [&] {
                                      const auto kept = deserialize_site_permissions(
                                          read_text(folder / "site-permissions.json"));
                                      return kept && kept->answers.empty();
                                    },
                                    10s),
                !forget         ? "the settings page has no Forget all"
                : !forget_drawn ? "Forget all was never drawn" + forget_place
                                : "forget all left site permissions (clicked" + forget_place + ")");
    if (!alive()) return finish(tally);

    // Quit by the window's close button; what follows is no crash of the walk.
    click_browser_close_button(screen_);
    const bool ended = wait_until([&] { return !alive(); }, 30s);
    tally.check(ended && browser_ && browser_->exit_status() == 0, "the browser did not quit cleanly");
    stop_browser();
    return false;
  }

  // The browser's process ended before the round's quit.
  bool finish(Tally& tally) {
    const bool crashed = !alive();
    tally.check(!crashed, "the browser's process ended during the walk");
    stop_browser();
    return crashed;
  }

  const Options& options_;
  LoopbackHttpServer site_;
  LoopbackHttpServer other_site_;
  PrivateDisplay screen_{kScreenWidth, kScreenHeight};
  std::unique_ptr<ChildProcess> browser_;
  TopLevel window_;
};

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--minutes" && has_value) {
      options.minutes = std::atof(argv[++i]);
    } else if (arg == "--rounds" && has_value) {
      options.rounds = std::atoi(argv[++i]);
    } else if (arg == "--binary" && has_value) {
      options.binary = argv[++i];
    } else if (arg == "--env" && has_value) {
      const std::string item = argv[++i];
      const auto equals = item.find('=');
      if (equals == std::string::npos) return std::nullopt;
      options.env.emplace_back(item.substr(0, equals), item.substr(equals + 1));
    } else if (arg == "--keys-before-click" && has_value) {
      options.keys_before_click = std::atoi(argv[++i]);
    } else if (arg == "--key-delay" && has_value) {
      options.key_delay_ms = std::atoi(argv[++i]);
    } else if (arg == "--content-top" && has_value) {
      options.content_top = std::atoi(argv[++i]);
    } else {
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace
}  // namespace velmorin::e2e

int main(int argc, char** argv) {
  using namespace velmorin::e2e;
  const auto options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: %s [--minutes M | --rounds N] [--binary PATH] [--env NAME=VALUE]...\n"
                 "       %s --keys-before-click N [--binary PATH] [--content-top PIXELS] [--key-delay MS]\n",
                 argv[0], argv[0]);
    return 2;
  }
  if (access(options->binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "no program at %s (build it first)\n", options->binary.c_str());
    return 2;
  }
  chrome_layout();
  Walk walk(*options);
  const int status = options->keys_before_click ? (walk.keys_before_click(*options->keys_before_click), 0)
                                                : walk.run();
  // GTK, started for the layouts, is not shut down: the process ends here.
  std::fflush(stdout);
  std::_Exit(status);
}
