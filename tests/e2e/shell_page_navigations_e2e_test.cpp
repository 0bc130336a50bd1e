// Navigations a page starts on its own, and failed loads after the browser's
// own pages, in the whole shell on the real engine under a virtual display.
// A logging proxy on loopback stands for every plain-http host (so any host
// name reaches it, and it records each request it would have sent on); two
// https sites on loopback addresses hold this run's certificate.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/escape.h"
#include "base/files.h"
#include "in_process_shell.h"
#include "platform/gtk/gtk_platform.h"
#include "screen_input.h"
#include "shell/chrome/pref_changes.h"
#include "shell/core/shell_state.h"
#include "shell/main/event_router.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/window_layout.h"
#include "test_support/loopback_http_server.h"
#include "test_support/loopback_https_server.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 60s;
// How long a navigation the page started may take to end; a tab that waits for
// ever would hold up a run of the whole table at kWait per case.
constexpr auto kEnd = 20s;

LoopbackHttpServer::Answer html(std::string body) {
  LoopbackHttpServer::Answer answer;
  answer.body = std::move(body);
  answer.headers = {{"Cache-Control", "no-store"}};
  return answer;
}

// How a page sends its own tab elsewhere.
enum class Start { Click, Script, MetaRefresh, FormPost };

const char* name_of(Start start) {
  switch (start) {
    case Start::Click:
      return "a click on a link";
    case Start::Script:
      return "a script setting location";
    case Start::MetaRefresh:
      return "a meta refresh";
    case Start::FormPost:
      return "a form POST";
  }
  return "";
}

// A page that goes to `target` by `start`. The link covers the whole page,
// so that a click anywhere in the tab follows it.
std::string page_going_to(Start start, const std::string& target) {
  const std::string quoted = quote_js_string(target);
  switch (start) {
    case Start::Click:
      return "<!doctype html><title>start</title><style>body{margin:0}a{display:block;height:100vh}</style>"
             "<a id=go href=\"" +
             escape_html(target) + "\">go</a>";
    case Start::Script:
      return "<!doctype html><title>start</title><script>onload=function(){setTimeout(function(){"
             "location.href=" +
             quoted + "},0)}</script>start";
    case Start::MetaRefresh:
      return "<!doctype html><title>start</title><meta http-equiv=refresh content=\"0;url=" +
             escape_html(target) + "\">start";
    case Start::FormPost:
      return "<!doctype html><title>start</title><form id=f method=post action=\"" + escape_html(target) +
             "\"><input name=a value=b></form><script>onload=function(){f.submit()}</script>start";
  }
  return {};
}

class PageNavigations : public e2e::InProcessShellTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(make_test_certificate(certs_.path(), {"127.0.0.1", "127.0.0.2"}, &certificate_))
        << "the openssl tool could not make a certificate";
    first_site_ = std::make_unique<LoopbackHttpsServer>(certificate_, "127.0.0.1");
    other_site_ = std::make_unique<LoopbackHttpsServer>(certificate_, "127.0.0.2");

    ::setenv("LOCALAPPDATA", home_.path().c_str(), 1);
    ::setenv("VELMORIN_LIST_SOURCE", "off", 1);  // no block list update
    ASSERT_TRUE(create_dirs(home_.path() / "Velmorin"));
    ASSERT_TRUE(write_file_atomically(home_.path() / "Velmorin" / "prefs.json",
                                      R"({"warn_on_close": false, "https_only": false})"));
    ASSERT_NO_FATAL_FAILURE(start_shell());
    state().proxy.set_handler([this](UserEvent event) { route_user_event(state(), std::move(event)); });
    ASSERT_NO_FATAL_FAILURE(lay_out_window());
    // Plain-http hosts go through the logging proxy; the https sites, the
    // name that resolves nowhere and closed loopback ports are reached directly.
    ASSERT_NO_FATAL_FAILURE(
        route_through_proxy(proxy_.url(""), {"127.0.0.1", "127.0.0.2", "localhost", "nosuch.invalid"}));
    ASSERT_NO_FATAL_FAILURE(trust_certificate_for(certificate_.certificate, {"127.0.0.1", "127.0.0.2"}));
  }

  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = kWait) {
    return run_loop_until(*platform_, done, limit,
                          [this](const WindowEvent& event) { handle_window_event(state(), event); });
  }
  std::uint32_t active() const { return shell_.state->window.active_tab; }

  // The tab shows this address and has finished loading it.
  bool loaded(std::uint32_t id, const std::string& url, std::chrono::milliseconds limit = kWait) {
    return run_until([&] { return tab(id)->url == url && !tab(id)->loading; }, limit);
  }

  // A real click in the middle of the tab's page.
  void click_middle_of_page(std::uint32_t id) {
    const auto window =
        e2e::window_position(display_.name(), window_title_for(tab_display_title(*tab(id)), false));
    ASSERT_TRUE(window) << "no browser window on the display";
    const Rect area = compute_window_layout(layout_input_of(state().window)).tab;
    ASSERT_EQ(
        e2e::run_xdotool(display_.name(),
                         {"mousemove", std::to_string(window->first + int(area.x + area.width / 2)),
                          std::to_string(window->second + int(area.y + area.height / 2)), "click", "1"}),
        0);
  }

  // What the document shown in the tab says: its first heading, read in the
  // shell's world; empty while there is none.
  std::string heading(std::uint32_t id) {
    auto answer = std::make_shared<std::optional<Result<std::string>>>();
    tab(id)->webview->evaluate_script(
        "(function(){var h=document.querySelector('h1');return h?h.textContent:'';})()", ScriptWorld::Shell,
        [answer](Result<std::string> result) { *answer = std::move(result); });
    if (!run_until([&] { return answer->has_value(); }, 10s) || !**answer) return {};
    return **answer == "\"\"" ? std::string() : ***answer;
  }
  // The tab shows a heading starting with `start` and still shows it once
  // the engine has nothing more to do for the tab (a late blank document
  // would have replaced it).
  bool shows_heading(std::uint32_t id, const std::string& start) {
    const auto has = [&] { return heading(id).starts_with("\"" + start); };
    if (!run_until([&] { return !tab(id)->loading && has(); }, kEnd)) return false;
    run_until([] { return false; }, 1500ms);
    return has();
  }

  TempDir home_;
  TempDir certs_;
  TestCertificate certificate_;
  std::unique_ptr<LoopbackHttpsServer> first_site_;
  std::unique_ptr<LoopbackHttpsServer> other_site_;
  LoopbackHttpServer proxy_;
};

// Every way a page sends its own tab to another site ends where the shell
// decided: the other site's page or the HTTPS-only stop page. None leaves
// the tab waiting on the old page.
TEST_F(PageNavigations, APageSendingItsTabToAnotherSiteEndsWhereTheShellDecided) {
  enum class End { Loads, HttpsOnlyStop };
  struct Target {
    const char* what;
    bool from_https;  // the page starting it is on the first https site, else on http://first.test
    bool https_only;
    End end;
  };
  const Target targets[] = {
      {"another http site", false, false, End::Loads},
      {"another https site", true, false, End::Loads},
      {"an http site with HTTPS-only on", true, true, End::HttpsOnlyStop},
  };
  const CreatedTab created = create_content_webview(state(), std::nullopt, false);
  ASSERT_TRUE(created.created);
  const std::uint32_t id = created.id;
  int n = 0;
  for (const Target& target : targets) {
    for (const Start start : {Start::Click, Start::Script, Start::MetaRefresh, Start::FormPost}) {
      SCOPED_TRACE(std::string(name_of(start)) + " to " + target.what);
      const std::string path = "/landing-" + std::to_string(++n);
      std::string to;
      switch (target.end) {
        case End::Loads:
          to = target.from_https ? other_site_->url(path) : "http://second.test" + path;
          break;
        case End::HttpsOnlyStop:
          to = "http://third.test" + path;
          break;
      }
      other_site_->pages().set_answer(path, html("<!doctype html><title>landed</title><h1>landed</h1>"));
      proxy_.set_answer("http://second.test" + path,
                        html("<!doctype html><title>landed</title><h1>landed</h1>"));
      const std::string start_path = "/start-" + std::to_string(n);
      std::string from;
      if (target.from_https) {
        first_site_->pages().set_answer(start_path, html(page_going_to(start, to)));
        from = first_site_->url(start_path);
      } else {
        proxy_.set_answer("http://first.test" + start_path, html(page_going_to(start, to)));
        from = "http://first.test" + start_path;
      }
      // On before the start page loads: its script or form may leave at once.
      apply_pref_change(state(), "https_only", target.https_only ? "true" : "false");
      navigate_tab_to(state(), id, from, std::nullopt);
      ASSERT_TRUE(loaded(id, from));
      if (start == Start::Click) ASSERT_NO_FATAL_FAILURE(click_middle_of_page(id));

      switch (target.end) {
        case End::Loads:
          EXPECT_TRUE(loaded(id, to, kEnd))
              << "the tab shows " << tab(id)->url << (tab(id)->loading ? ", loading" : "");
          EXPECT_TRUE(shows_heading(id, "landed"));
          break;
        case End::HttpsOnlyStop:
          EXPECT_TRUE(run_until([&] { return tab(id)->https_stop_url == to && !tab(id)->loading; }, kEnd))
              << "the tab shows " << tab(id)->url;
          EXPECT_TRUE(shows_heading(id, "third.test isn't using a secure connection"));
          EXPECT_FALSE(proxy_.received(to)) << "stopped, yet sent";
          break;
      }
    }
  }
}

// A failed load shows the error page whatever the tab showed before: the
// new-tab page, another page of the browser's own, or an error page whose
// address is tried again while the site is still down.
TEST_F(PageNavigations, AFailedLoadAfterTheBrowsersOwnPageShowsTheErrorPage) {
  int closed_port = 0;
  {
    LoopbackHttpServer gone;
    closed_port = gone.port();
  }
  struct Failure {
    std::string url;
    std::string heading;
  };
  const Failure failures[] = {
      {"http://nosuch.invalid/", "Can’t find nosuch.invalid"},
      {"http://127.0.0.1:" + std::to_string(closed_port) + "/", "Can’t connect to 127.0.0.1"},
  };
  enum class Before { NewTab, AboutPage, ErrorPageTriedAgain };
  for (const Before before : {Before::NewTab, Before::AboutPage, Before::ErrorPageTriedAgain}) {
    for (const Failure& failure : failures) {
      SCOPED_TRACE(failure.url + " after " +
                   (before == Before::NewTab      ? "the new-tab page"
                    : before == Before::AboutPage ? "about:settings"
                                                  : "its own error page"));
      const CreatedTab created = create_content_webview(state(), std::nullopt, false);
      ASSERT_TRUE(created.created);
      const std::uint32_t id = created.id;
      ASSERT_TRUE(run_until([&] { return tab(id)->ready && tab(id)->url == "about:newtab"; }));
      if (before == Before::AboutPage) {
        navigate_tab(state(), id, "about:settings");
        ASSERT_TRUE(run_until([&] { return tab(id)->ready && tab(id)->url == "about:settings"; }));
      }
      if (before == Before::ErrorPageTriedAgain) {
        navigate_tab(state(), id, failure.url);
        ASSERT_TRUE(shows_heading(id, failure.heading));
        // F5 on the error page, as its "Try again", runs the address again.
        const auto serial = tab(id)->load_serial;
        tab(id)->webview->focus();
        ASSERT_EQ(e2e::run_xdotool(display_.name(), {"key", "F5"}), 0);
        ASSERT_TRUE(run_until([&] { return tab(id)->load_serial != serial; }))
            << "F5 did not load the address again";
      } else {
        navigate_tab(state(), id, failure.url);
      }
      EXPECT_TRUE(shows_heading(id, failure.heading)) << "the tab shows: " << heading(id);
      EXPECT_EQ(tab(id)->url, failure.url);
    }
  }
}

}  // namespace
}  // namespace velmorin
