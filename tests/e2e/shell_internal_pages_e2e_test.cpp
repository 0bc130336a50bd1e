// The browser's own pages with the real browser on a display of its own:
// about:shortcuts typed into the address bar, the error page of a refused load
// and its retry, a mailto: link that is asked about before the desktop's
// handler gets it, and the site-information panel over a loopback page.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "screen_input.h"
#include "shell_e2e_support.h"
#include "test_support/loopback_http_server.h"
#include "test_support/temp_dir.h"

namespace velmorin::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kToolbarMiddle = 61;  // the address bar's row: below the 38-pixel tab strip
constexpr int kContentTop = 84;     // the chrome's bars end here
constexpr std::uint32_t kPageBackground = 0x07080f;
constexpr std::uint32_t kOrange = 0xff7a00;
constexpr std::uint32_t kTableRule = 0x25294a;  // the faint indigo line between rows, on the dark page

// A TCP port on 127.0.0.1 that nothing listens on (it was free a moment ago).
int closed_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(fd);
    return 0;
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

// Answers every connection on a given loopback port with one page, and counts them.
class PortServer {
 public:
  PortServer(int port, std::string page) : page_(std::move(page)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    listening_ =
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 8) == 0;
    if (listening_) thread_ = std::thread([this] { serve(); });
  }
  ~PortServer() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  bool listening() const { return listening_; }
  int connections() const { return connections_; }

 private:
  void serve() {
    while (!stopping_) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      char buffer[4096];
      (void)::recv(client, buffer, sizeof buffer, 0);
      ++connections_;
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
          std::to_string(page_.size()) + "\r\n\r\n" + page_;
      (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }
  std::string page_;
  int fd_ = -1;
  bool listening_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

struct Browser {
  PrivateDisplay screen{1400, 900};
  TempDir home;
  std::unique_ptr<ChildProcess> process;
  TopLevel window;

  ::testing::AssertionResult start(const std::string& url, std::map<std::string, std::string> env = {}) {
    if (!screen.display()) return ::testing::AssertionFailure() << "Xvfb did not start";
    env["DISPLAY"] = screen.name();
    env["LOCALAPPDATA"] = (home.path() / "profile").string();
    env["GSK_RENDERER"] = "cairo";
    env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1";
    process = std::make_unique<ChildProcess>(std::vector<std::string>{VELMORIN_BINARY, url}, env);
    return wait_for_window_titled_ending(" \u2014 Velmorin", start_wait(60s));
  }

  std::optional<TopLevel> top_level_named(const std::string& name) {
    for (const TopLevel& top : top_levels(screen.display()))
      if (top.name == name && top.width > 0) return top;
    return std::nullopt;
  }

  ::testing::AssertionResult wait_for_window_titled_ending(const std::string& suffix,
                                                           std::chrono::milliseconds limit) {
    const bool found = wait_until(
        [&] {
          for (const TopLevel& top : top_levels(screen.display()))
            if (top.name.ends_with(suffix) && top.width > 100) {
              window = top;
              return true;
            }
          return false;
        },
        limit);
    if (found) return ::testing::AssertionSuccess();
    std::string names;
    for (const TopLevel& top : top_levels(screen.display())) names += " \"" + top.name + "\"";
    return ::testing::AssertionFailure() << "no window titled *" << suffix << "; windows:" << names;
  }

  ::testing::AssertionResult wait_for_screen(const std::string& label,
                                             const std::function<bool(const Screenshot&)>& seen,
                                             std::chrono::seconds limit = 60s) {
    Screenshot shot;
    const bool ok = wait_until(
        [&] {
          shot = take_screenshot(screen.display());
          return shot.width > 0 && seen(shot);
        },
        limit);
    if (ok) return ::testing::AssertionSuccess();
    const auto saved = std::filesystem::temp_directory_path() / ("velmorin-pages-" + label + ".ppm");
    shot.write_ppm(saved);
    return ::testing::AssertionFailure() << label << " not seen; screenshot in " << saved;
  }

  int xdotool(const std::vector<std::string>& args) { return run_xdotool(screen.name(), args); }
  int click(int x, int y) {
    return xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
  }
  int keys(const std::vector<std::string>& names) {
    std::vector<std::string> args{"key", "--delay", "40"};
    args.insert(args.end(), names.begin(), names.end());
    return xdotool(args);
  }

  // Rows of the content band drawn as a table rule: a long run of the rule colour.
  int table_rules(const Screenshot& shot) const {
    int rules = 0;
    bool previous = false;
    for (int y = window.y + kContentTop; y < window.y + window.height - 10; ++y) {
      const bool rule = shot.share_near(window.x + 340, y, 600, 1, kTableRule, 20) > 0.9;
      rules += rule && !previous;
      previous = rule;
    }
    return rules;
  }
};

TEST(ShellInternalPages, AboutShortcutsTypedIntoTheAddressBarShowsItsTable) {
  LoopbackHttpServer server;
  server.set_answer("/page",
                    {.body = "<!doctype html><title>Start</title><body style=\"background:#ff7a00\">"});
  Browser browser;
  ASSERT_TRUE(browser.start(server.url("/page")));
  ASSERT_TRUE(browser.wait_for_window_titled_ending("Start \u2014 Velmorin", start_wait(60s)));

  const TopLevel& w = browser.window;
  ASSERT_EQ(browser.click(w.x + w.width / 2, w.y + kToolbarMiddle), 0);
  ASSERT_TRUE(browser.wait_for_screen("address-focused", [&](const Screenshot& shot) {
    return address_box_shows_focus(shot, w.x + w.width / 3, w.y + kToolbarMiddle - 24, w.width / 3, 12);
  }));
  ASSERT_EQ(browser.keys({"ctrl+a"}), 0);
  ASSERT_EQ(browser.xdotool({"type", "--delay", "20", "about:shortcuts"}), 0);
  ASSERT_EQ(browser.keys({"Return"}), 0);

  EXPECT_TRUE(browser.wait_for_window_titled_ending("Keyboard shortcuts \u2014 Velmorin", 30s));
  // The page is the shell's, in its dark look, with the rules between the rows.
  EXPECT_TRUE(browser.wait_for_screen("shortcuts-table", [&](const Screenshot& shot) {
    return shot.share_near(w.x + 20, w.y + kContentTop + 10, w.width - 40, w.height - kContentTop - 20,
                           kPageBackground, 6) > 0.7 &&
           browser.table_rules(shot) >= 12;
  }));
}

TEST(ShellInternalPages, ARefusedLoadShowsTheErrorPageWhoseTryAgainLoadsTheAddressAgain) {
  const int port = closed_loopback_port();
  ASSERT_NE(port, 0);
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
  Browser browser;
  ASSERT_TRUE(browser.start(address));
  const TopLevel& w = browser.window;
  const int band_x = w.x + 20, band_y = w.y + kContentTop + 10, band_w = w.width - 40,
            band_h = w.height - kContentTop - 20;
  // The browser's own error page, not the engine's: the dark notice page
  // with its indigo "Try again" button.
  ASSERT_TRUE(browser.wait_for_screen("error-page", [&](const Screenshot& shot) {
    return shot.share_near(band_x, band_y, band_w, band_h, kPageBackground, 6) > 0.8 &&
           shot.share_near(band_x, band_y, band_w, band_h, 0x747cf5, 24) > 0.0015;
  }));

  PortServer server(port, "<!doctype html><title>Back Again</title><body style=\"background:#ff7a00\">");
  ASSERT_TRUE(server.listening());
  // The button is the page's first focusable element.
  ASSERT_EQ(browser.click(w.x + w.width - 60, w.y + w.height - 60), 0);
  ASSERT_EQ(browser.keys({"Tab", "Return"}), 0);
  EXPECT_TRUE(wait_until([&] { return server.connections() > 0; }, 30s)) << "Try again sent no request";
  EXPECT_TRUE(browser.wait_for_window_titled_ending("Back Again \u2014 Velmorin", 30s));
  EXPECT_TRUE(browser.wait_for_screen("retried-page", [&](const Screenshot& shot) {
    return shot.share_near(band_x, band_y, band_w, band_h, kOrange, 12) > 0.9;
  }));
}

// The desktop's handler for mailto: is a script of the test, chosen through
// the freedesktop MIME associations of a private data and config folder. Each
// call appends its arguments, then their count, to a record.
struct MailHandler {
  explicit MailHandler(const std::filesystem::path& home)
      : data(home / "data"), config(home / "config"), record(home / "handler-calls.txt") {
    std::filesystem::create_directories(data / "applications");
    std::filesystem::create_directories(config);
    const auto handler = home / "record-handler";
    // The record is replaced whole, so that the test never reads half of a call.
    const std::string part = record.string() + ".part";
    std::ofstream(handler) << "#!/bin/sh\n{ cat " << record.string()
                           << " 2>/dev/null; for a in \"$@\"; do printf "
                           << "'%s\\n' \"$a\"; done; printf '%s\\n' \"$#\"; } > " << part << "\nmv " << part
                           << " " << record.string() << "\n";
    std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
    std::ofstream(data / "applications" / "velmorin-test-mail.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test Mail\nExec=" << handler.string()
        << " %u\nMimeType=x-scheme-handler/mailto;\nNoDisplay=true\n";
    std::ofstream(config / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/mailto=velmorin-test-mail.desktop\n";
  }
  std::map<std::string, std::string> env() const {
    return {{"XDG_DATA_HOME", data.string()}, {"XDG_CONFIG_HOME", config.string()}};
  }
  std::string calls() const {
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path data, config, record;
};

// A page that is one large link to `link`, the orange of kOrange.
std::string one_link_page(const std::string& link) {
  return "<!doctype html><title>Mail Page</title><body style=\"margin:0\"><a href=\"" + link +
         "\" style=\"display:block;width:100vw;height:100vh;background:#ff7a00\">mail</a>";
}

// The browser on the link page, the page drawn.
::testing::AssertionResult start_on_link_page(Browser& browser, const std::string& url,
                                              const MailHandler& handler) {
  if (auto started = browser.start(url, handler.env()); !started) return started;
  if (auto titled = browser.wait_for_window_titled_ending("Mail Page \u2014 Velmorin", start_wait(60s));
      !titled)
    return titled;
  const TopLevel w = browser.window;
  return browser.wait_for_screen("mail-page", [&](const Screenshot& shot) {
    return shot.share_near(w.x + 20, w.y + kContentTop + 10, w.width - 40, 300, kOrange, 12) > 0.9;
  });
}

constexpr char kExternalQuestion[] = "Open in another app?";

// A click on the page's link, and the question it raises once it has settled.
std::optional<TopLevel> ask_by_clicking_the_link(Browser& browser) {
  const TopLevel w = browser.window;
  if (browser.click(w.x + w.width / 2, w.y + w.height / 2) != 0) return std::nullopt;
  return settled_top_level(browser.screen.display(), kExternalQuestion, 30s);
}

// Yes, the right-hand button of the question's button row, and what the
// handler was given then.
::testing::AssertionResult answer_yes(Browser& browser, const TopLevel& question, const MailHandler& handler,
                                      const std::string& expected_calls) {
  if (browser.click(question.x + question.width * 3 / 4, question.y + question.height - 22) != 0)
    return ::testing::AssertionFailure() << "no click";
  if (!wait_until([&] { return !handler.calls().empty(); }, 30s))
    return ::testing::AssertionFailure() << "the handler was never run";
  if (handler.calls() != expected_calls)
    return ::testing::AssertionFailure() << "the handler was given " << handler.calls();
  return ::testing::AssertionSuccess();
}

TEST(ShellInternalPages, AMailtoLinkIsAskedAboutBeforeTheDesktopHandlerGetsIt) {
  LoopbackHttpServer server;
  const std::string link = "mailto:someone@example.com?subject=hi%20there&body=a;b|c$(touch%20x)";
  server.set_answer("/page", {.body = one_link_page(link)});
  Browser browser;
  const MailHandler handler(browser.home.path());
  ASSERT_TRUE(start_on_link_page(browser, server.url("/page"), handler));
  const std::optional<TopLevel> question = ask_by_clicking_the_link(browser);
  ASSERT_TRUE(question) << "no question was asked";
  // Nothing was handed off while the question is open.
  EXPECT_EQ(handler.calls(), "");
  // The address came as one argument, untouched by any shell.
  EXPECT_TRUE(answer_yes(browser, *question, handler, link + "\n1\n"));
}

// Escape closes the question as "no", once: nothing is handed off, and the
// browser asks again next time and hands off on "yes". A dialog freed twice
// shows as a toolkit critical, which stops the browser here.
TEST(ShellInternalPages, TheOtherAppQuestionClosedWithEscapeSaysNo) {
  LoopbackHttpServer server;
  const std::string link = "mailto:someone@example.com";
  server.set_answer("/page", {.body = one_link_page(link)});
  Browser browser;
  const MailHandler handler(browser.home.path());
  ASSERT_TRUE(start_on_link_page(browser, server.url("/page"), handler));
  const auto question_open = [&] {
    for (const TopLevel& top : top_levels(browser.screen.display()))
      if (top.name == kExternalQuestion) return true;
    return false;
  };

  const std::optional<TopLevel> first = ask_by_clicking_the_link(browser);
  ASSERT_TRUE(first) << "no question was asked";
  ASSERT_EQ(browser.xdotool({"windowfocus", "--sync", std::to_string(first->id)}), 0);
  ASSERT_EQ(browser.keys({"Escape"}), 0);
  ASSERT_TRUE(wait_until([&] { return !question_open(); }, 30s)) << "Escape did not close the question";

  const std::optional<TopLevel> second = ask_by_clicking_the_link(browser);
  ASSERT_TRUE(second) << "the browser did not ask again after Escape";
  EXPECT_EQ(handler.calls(), "") << "Escape handed the link off";
  EXPECT_TRUE(answer_yes(browser, *second, handler, link + "\n1\n"));
  EXPECT_TRUE(browser.process->running()) << "the browser ended";
}

TEST(ShellInternalPages, TheSiteInfoPanelOpensAndClosesOverALoopbackPage) {
  LoopbackHttpServer server;
  server.set_answer("/page",
                    {.body = "<!doctype html><title>Info Page</title><body style=\"background:#ff7a00\">"});
  Browser browser;
  ASSERT_TRUE(browser.start(server.url("/page")));
  ASSERT_TRUE(browser.wait_for_window_titled_ending("Info Page \u2014 Velmorin", start_wait(60s)));
  const TopLevel w = browser.window;
  ASSERT_TRUE(browser.wait_for_screen("info-page", [&](const Screenshot& shot) {
    return shot.share_near(w.x + 20, w.y + kContentTop + 10, w.width - 40, 300, kOrange, 12) > 0.9;
  }));
  // The panel: a dark box at the page's top left.
  const auto panel_share = [&](const Screenshot& shot) {
    return shot.share_near(w.x + 150, w.y + kContentTop + 20, 200, 60, 0x111528, 12);
  };

  // The identity chip ("Not secure") opens the address bar, after the three
  // navigation buttons.
  ASSERT_EQ(browser.click(w.x + 150, w.y + kToolbarMiddle), 0);
  EXPECT_TRUE(
      browser.wait_for_screen("panel-open", [&](const Screenshot& shot) { return panel_share(shot) > 0.6; }));

  // Escape in the page closes it.
  ASSERT_EQ(browser.keys({"Escape"}), 0);
  EXPECT_TRUE(browser.wait_for_screen("panel-closed", [&](const Screenshot& shot) {
    return panel_share(shot) < 0.05 &&
           shot.share_near(w.x + 20, w.y + kContentTop + 10, w.width - 40, 300, kOrange, 12) > 0.9;
  }));
}

}  // namespace
}  // namespace velmorin::e2e
