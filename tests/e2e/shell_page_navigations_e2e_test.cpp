// Navigations a page starts on its own, and failed loads after the browser's
// own pages, in the whole shell on the real engine under a virtual display.
// A logging proxy on loopback stands for every plain-http host (so any host
// name reaches it, and it records each request it would have sent on); two
// https sites on loopback addresses hold this run's certificate.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/escape.h"
#include "base/files.h"
#include "base/unicode.h"
#include "in_process_shell.h"
#include "pages/tab_titles.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/shell_load_watch.h"
#include "screen_input.h"
#include "shell/chrome/chrome_messages.h"
#include "shell/chrome/commands.h"
#include "shell/chrome/pref_changes.h"
#include "shell/core/document_on_screen.h"
#include "shell/core/shell_state.h"
#include "shell/main/event_router.h"
#include "shell/privacy/https_only_wiring.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/site_info.h"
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
// How long a navigation the page started may take to end, a new page process
// started on a busy machine included.
constexpr auto kEnd = kWait;
// How long a load the user started may take to give the tab back to the page
// on screen once it ends without a document.
constexpr auto kBack = 5s;
// How long a load the user started that never starts may keep the tab from
// the page on screen: the browser gives up on it after a few seconds, more on
// a busy machine (12 s at most), which may also run its timers late.
constexpr auto kGiveBack = 16s;

// A page that stops every load in its tab every `every_ms` milliseconds, the
// user's too, until its own leave(address) sends it elsewhere.
std::string stopper_page(int every_ms) {
  return "<!doctype html><title>stopper</title><h1>stopper</h1><script>var stopping=setInterval(function(){"
         "window.stop()}," +
         std::to_string(every_ms) +
         ");function leave(to){clearInterval(stopping);window.stop();location.href=to}</script>";
}

LoopbackHttpServer::Answer html(std::string body) {
  LoopbackHttpServer::Answer answer;
  answer.body = std::move(body);
  answer.headers = {{"Cache-Control", "no-store"}};
  return answer;
}

// How a page sends its own tab elsewhere.
enum class Start { Click, Script, MetaRefresh, FormPost, ScriptClick, Redirect };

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
    case Start::ScriptClick:
      return "a link clicked by a script";
    case Start::Redirect:
      return "a redirect";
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
    case Start::ScriptClick:
      return "<!doctype html><title>start</title><a id=go href=\"" + escape_html(target) +
             "\">go</a><script>onload=function(){setTimeout(function(){go.click()},0)}</script>start";
    case Start::Redirect:
      break;  // the answer itself sends the tab on (answer_going_to)
  }
  return {};
}

// The start page's answer: the page, or for a redirect a 302 to `target`.
LoopbackHttpServer::Answer answer_going_to(Start start, const std::string& target) {
  if (start != Start::Redirect) return html(page_going_to(start, target));
  LoopbackHttpServer::Answer moved;
  moved.status = 302;
  moved.headers = {{"Location", target}};
  return moved;
}

// The engine alone in a process of its own (plain_engine), on the test's
// display with a profile of its own, loading one address until it is ended.
class PlainEngine {
 public:
  PlainEngine(const std::string& display, const TestCertificate& certificate,
              const std::vector<std::string>& hosts, const std::string& address) {
    std::string host_list;
    for (const std::string& host : hosts) host_list += (host_list.empty() ? "" : ",") + host;
    const std::string home = home_.path().string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("DISPLAY", display.c_str(), 1);
      for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        ::setenv(name, home.c_str(), 1);
      ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
      ::execl(VELMORIN_PLAIN_ENGINE, VELMORIN_PLAIN_ENGINE, certificate.certificate.c_str(), host_list.c_str(),
              address.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~PlainEngine() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  PlainEngine(const PlainEngine&) = delete;
  PlainEngine& operator=(const PlainEngine&) = delete;

 private:
  TempDir home_;
  pid_t pid_ = -1;
};

// What a request carried that the page, not the browser, decides: how it was
// sent, from where, and which cookies went with it.
struct Carried {
  std::string method;
  std::string body;
  std::string referer;
  std::string origin;
  std::string fetch_site;
  std::string fetch_mode;
  std::string fetch_dest;
  std::string cookie;
  bool operator==(const Carried&) const = default;
};

void PrintTo(const Carried& c, std::ostream* out) {
  *out << c.method << " body=[" << c.body << "] referer=[" << c.referer << "] origin=[" << c.origin
       << "] sec-fetch-site=[" << c.fetch_site << "] mode=[" << c.fetch_mode << "] dest=[" << c.fetch_dest
       << "] cookie=[" << c.cookie << "]";
}

Carried carried_by(const LoopbackHttpServer::Received& request) {
  return Carried{request.method,
                 request.body,
                 request.header("referer"),
                 request.header("origin"),
                 request.header("sec-fetch-site"),
                 request.header("sec-fetch-mode"),
                 request.header("sec-fetch-dest"),
                 request.header("cookie")};
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class PageNavigations : public e2e::InProcessShellTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(make_test_certificate(certs_.path(), {"127.0.0.1", "127.0.0.2"}, &certificate_))
        << "the openssl tool could not make a certificate";
    first_site_ = std::make_unique<LoopbackHttpsServer>(certificate_, "127.0.0.1");
    other_site_ = std::make_unique<LoopbackHttpsServer>(certificate_, "127.0.0.2");

    ASSERT_TRUE(use_fresh_profile(home_.path()));
    ASSERT_NO_FATAL_FAILURE(start_shell());
    state().proxy.set_handler([this](UserEvent event) {
      if (const auto* message = std::get_if<user_event::PageMessage>(&event.kind))
        page_messages_.push_back(message->body);
      if (std::holds_alternative<user_event::HttpsOnlyStop>(event.kind)) ++https_only_stops_;
      route_user_event(state(), std::move(event));
    });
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


  // What a script evaluated in the view's world returns, as JSON; empty when it failed.
  std::string evaluate(WebView& view, ScriptWorld world, const std::string& script) {
    auto answer = std::make_shared<std::optional<Result<std::string>>>();
    view.evaluate_script(script, world,
                         [answer](Result<std::string> result) { *answer = std::move(result); });
    if (!run_until([&] { return answer->has_value(); }, 10s) || !**answer) return {};
    return ***answer;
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
  // The address of the document the tab shows, read in the shell's world.
  std::string document_address(std::uint32_t id) {
    auto answer = std::make_shared<std::optional<Result<std::string>>>();
    tab(id)->webview->evaluate_script("location.href", ScriptWorld::Shell,
                                      [answer](Result<std::string> result) { *answer = std::move(result); });
    if (!run_until([&] { return answer->has_value(); }, 10s) || !**answer) return {};
    const std::string json = ***answer;
    return json.size() >= 2 ? json.substr(1, json.size() - 2) : json;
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

  // The bar and the title name this page: by its title, or by its address
  // while the engine has not told its title (a page that stops its own loads
  // may keep it back).
  bool names_page(std::uint32_t id, const std::string& url, const std::string& title) {
    const std::string shown = tab_display_title(*tab(id));
    return tab(id)->url == url && (shown == title || shown == tab_title_for_url(url));
  }

  // A page of a tab (any frame) posted this message.
  bool said(const std::string& body) const {
    return std::find(page_messages_.begin(), page_messages_.end(), body) != page_messages_.end();
  }

  std::vector<std::string> page_messages_;
  int https_only_stops_ = 0;  // notices the tabs were sent to
  TempDir home_;
  TempDir certs_;
  TestCertificate certificate_;
  std::unique_ptr<LoopbackHttpsServer> first_site_;
  std::unique_ptr<LoopbackHttpsServer> other_site_;
  LoopbackHttpServer proxy_;
};

// Every way a page sends its own tab to another site ends where the shell
// decided: the other site's page or the HTTPS-only stop page, also for
// another host of a site the user let through over http; past the stop
// page, "Continue" loads the page. None leaves the tab waiting on the old page.
enum class End { Loads, HttpsOnlyStop, ContinuedPastNotice };
struct Target {
  const char* name;  // of the test
  bool from_https;   // the page starting it is on the first https site, else on http://first.test
  bool https_only;   // with http://first.test let through when the page starts there
  End end;
  const char* http_host = "";  // of an http target
};
const Target kTargets[] = {
    {"AnotherHttpSite", false, false, End::Loads, "second.test"},
    {"AnotherHttpsSite", true, false, End::Loads},
    {"AnHttpSiteWithHttpsOnlyOn", true, true, End::HttpsOnlyStop, "third.test"},
    {"AnHttpSiteLetThroughAtTheNotice", true, true, End::ContinuedPastNotice},
    // One page process for the whole site: a redirect stays in it.
    {"AnotherHttpHostOfASiteLetThrough", false, true, End::HttpsOnlyStop, "www.first.test"},
};
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

// A test of each target, every way of starting it: the table would take
// minutes on a busy machine in one test.
class PageSendingItsTab : public PageNavigations, public ::testing::WithParamInterface<Target> {};

TEST_P(PageSendingItsTab, ToAnotherSiteEndsWhereTheShellDecided) {
  const Target& target = GetParam();
  const CreatedTab created = create_content_webview(state(), std::nullopt, false);
  ASSERT_TRUE(created.created);
  const std::uint32_t id = created.id;
  int n = 0;
  for (const Start start : {Start::Click, Start::Script, Start::MetaRefresh, Start::FormPost, Start::Redirect}) {
    SCOPED_TRACE(name_of(start));
    const std::string path = "/landing-" + std::to_string(++n);
    // Each notice's "Continue" lets its host through: every case has a host of its own.
    const std::string host = target.end == End::ContinuedPastNotice ? "continued-" + std::to_string(n) + ".test"
                                                                   : std::string(target.http_host);
    const std::string to = host.empty() ? other_site_->url(path) : "http://" + host + path;
    const auto landed = html("<!doctype html><title>landed</title><h1>landed</h1>");
    other_site_->pages().set_answer(path, landed);
    if (!host.empty()) proxy_.set_answer(to, landed);
    const std::string start_path = "/start-" + std::to_string(n);
    std::string from;
    if (target.from_https) {
      first_site_->pages().set_answer(start_path, answer_going_to(start, to));
      from = first_site_->url(start_path);
    } else {
      proxy_.set_answer("http://first.test" + start_path, answer_going_to(start, to));
      from = "http://first.test" + start_path;
    }
    // On before the start page loads: its script or form may leave at once.
    apply_pref_change(state(), "https_only", target.https_only ? "true" : "false");
    if (target.https_only && !target.from_https) allow_http_host_everywhere(state(), from);
    navigate_tab_to(state(), id, from, std::nullopt);
    if (start != Start::Redirect) {
      ASSERT_TRUE(loaded(id, from));
    }
    if (start == Start::Click) {
      ASSERT_NO_FATAL_FAILURE(click_middle_of_page(id));
    }

    if (target.end != End::Loads) {
      EXPECT_TRUE(run_until([&] { return tab(id)->https_stop_url == to && !tab(id)->loading; }, kEnd))
          << "the tab shows " << tab(id)->url;
      EXPECT_TRUE(shows_heading(id, host + " isn't using a secure connection"));
      EXPECT_FALSE(proxy_.received(to)) << "stopped, yet sent";
    }
    if (target.end == End::ContinuedPastNotice) {
      tab(id)->webview->evaluate_script(
          "Array.prototype.find.call(document.querySelectorAll('button'),function(b){"
          "return b.textContent.startsWith('Continue')}).click()");
      EXPECT_TRUE(run_until([&] { return proxy_.received(to); }, kEnd))
          << "its server never heard of it; the tab shows " << tab(id)->url
          << (tab(id)->loading ? ", loading" : "")
          << (tab(id)->https_stop_url ? ", the notice for " + *tab(id)->https_stop_url : std::string());
    }
    if (target.end != End::HttpsOnlyStop) {
      EXPECT_TRUE(loaded(id, to, kEnd))
          << "the tab shows " << tab(id)->url << (tab(id)->loading ? ", loading" : "");
      EXPECT_TRUE(shows_heading(id, "landed"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, PageSendingItsTab, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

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
        ASSERT_TRUE(run_until([&] { return tab(id)->ready && tab(id)->url == "about:settings"; }))
            << "the tab says " << tab(id)->url << (tab(id)->ready ? ", ready" : ", not ready")
            << (tab(id)->loading ? ", loading" : "")
            << (tab(id)->shell_page_pending ? ", its page pending" : "") << "; the view shows "
            << tab(id)->webview->document_url();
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
      // The failed address holds an entry of its own: Back leaves it for the page before.
      const std::string page_before = before == Before::AboutPage ? "about:settings" : "about:newtab";
      ASSERT_EQ(active(), id);
      go_back_forward(state(), -1);
      EXPECT_TRUE(run_until([&] { return tab(id)->ready && tab(id)->url == page_before; }, kEnd))
          << "Back went to " << tab(id)->url;
    }
  }
}

// A page's own navigation reaches its server as the engine made it: the same
// method, body, Referer, Origin, fetch metadata and cookies as the engine
// alone sends for the same page. The target site set a Strict and a Lax
// cookie first; the page then sends the tab on by a link, a script or a form.
TEST_F(PageNavigations, APagesNavigationCarriesWhatTheEngineAloneSends) {
  struct Row {
    const char* what;
    Start start;
    bool cross_site;
  };
  const Row rows[] = {
      {"a link to another site", Start::ScriptClick, true},
      {"a script to another site", Start::Script, true},
      {"a form posted to another site", Start::FormPost, true},
      {"a link on the same site", Start::ScriptClick, false},
      {"a form posted on the same site", Start::FormPost, false},
  };
  const CreatedTab created = create_content_webview(state(), std::nullopt, false);
  ASSERT_TRUE(created.created);
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string name = std::to_string(++n);
    LoopbackHttpsServer& target_site = row.cross_site ? *other_site_ : *first_site_;
    const std::string target = target_site.url("/target-" + name);
    // Each run (the browser's, the engine's) has start and target of its own.
    for (const char* who : {"shell", "plain"})
      first_site_->pages().set_answer("/start-" + name + "-" + who,
                                      html(page_going_to(row.start, target + "?who=" + who)));
    LoopbackHttpServer::Answer cookies =
        html("<!doctype html><script>location.replace(" + quote_js_string(first_site_->url("/start-" + name + "-")) +
             "+new URLSearchParams(location.search).get('who'))</script>");
    cookies.headers.push_back({"Set-Cookie", "strict=1; SameSite=Strict; Secure; Path=/"});
    cookies.headers.push_back({"Set-Cookie", "lax=1; SameSite=Lax; Secure; Path=/"});
    target_site.pages().set_answer("/cookies-" + name, cookies);
    target_site.pages().set_answer("/target-" + name, html("<!doctype html><h1>landed</h1>"));

    const std::string shell_target = "/target-" + name + "?who=shell";
    const std::string plain_target = "/target-" + name + "?who=plain";
    navigate_tab_to(state(), created.id, target_site.url("/cookies-" + name + "?who=shell"), std::nullopt);
    ASSERT_TRUE(run_until([&] { return target_site.pages().received(shell_target); }, kEnd));
    {
      PlainEngine plain(display_.name(), certificate_, {"127.0.0.1", "127.0.0.2"},
                        target_site.url("/cookies-" + name + "?who=plain"));
      ASSERT_TRUE(target_site.pages().wait_for_request(plain_target, kWait))
          << "the engine alone never got there";
    }
    const auto by_shell = target_site.pages().received_requests(shell_target);
    const auto by_engine = target_site.pages().received_requests(plain_target);
    ASSERT_EQ(by_shell.size(), 1u) << "sent once, never again by the browser";
    ASSERT_EQ(by_engine.size(), 1u);
    Carried expected = carried_by(by_engine[0]);
    expected.referer = replaced(expected.referer, "-plain", "-shell");
    EXPECT_EQ(carried_by(by_shell[0]), expected);
    EXPECT_TRUE(loaded(created.id, target_site.url(shell_target), kEnd)) << "the tab shows " << tab(created.id)->url;
  }
}

// Every way a page submits a form reaches the server with the form's method
// and body, sent once, and the tab names where it landed.
TEST_F(PageNavigations, AFormAPageSubmitsKeepsItsMethodAndBody) {
  enum class How { ClickOnSend, Submit, RequestSubmit, FrameTargetingTop };
  struct Row {
    const char* what;
    How how;
    const char* action;  // the form's action on the first site
    const char* lands;   // what the tab shows at the end
    const char* method;  // of the request that reached `lands`
  };
  const Row rows[] = {
      {"a click on Send", How::ClickOnSend, "/login", "/login", "POST"},
      {"form.submit()", How::Submit, "/login", "/login", "POST"},
      {"requestSubmit()", How::RequestSubmit, "/login", "/login", "POST"},
      {"a frame's form aimed at the top", How::FrameTargetingTop, "/login", "/login", "POST"},
      {"a POST answered 307", How::Submit, "/moved-307", "/login", "POST"},
      {"a POST answered 303", How::Submit, "/moved-303", "/welcome", "GET"},
  };
  for (const int status : {307, 303}) {
    LoopbackHttpServer::Answer moved;
    moved.status = status;
    moved.headers = {{"Location", status == 307 ? "/login?after=307" : "/welcome?after=303"}};
    first_site_->pages().set_answer("/moved-" + std::to_string(status), moved);
  }
  first_site_->pages().set_answer("/login", html("<!doctype html><h1>signed in</h1>"));
  first_site_->pages().set_answer("/welcome", html("<!doctype html><h1>welcome</h1>"));
  const CreatedTab created = create_content_webview(state(), std::nullopt, false);
  ASSERT_TRUE(created.created);
  const std::uint32_t id = created.id;
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string name = std::to_string(++n);
    const std::string action = std::string(row.action) + "?form=" + name;
    const std::string form = "<form id=f method=post action=\"" + action +
                             "\" target=_top><input name=user value=u" + name +
                             "><button style='position:fixed;inset:0;width:100%;height:100%'>Send</button></form>";
    std::string page;
    switch (row.how) {
      case How::ClickOnSend:
        page = form;
        break;
      case How::Submit:
        page = form + "<script>onload=function(){f.submit()}</script>";
        break;
      case How::RequestSubmit:
        page = form + "<script>onload=function(){f.requestSubmit()}</script>";
        break;
      case How::FrameTargetingTop:
        first_site_->pages().set_answer("/frame-" + name,
                                        html(form + "<script>onload=function(){f.submit()}</script>"));
        page = "<iframe src=\"/frame-" + name + "\"></iframe>";
        break;
    }
    first_site_->pages().set_answer("/form-" + name, html("<!doctype html><title>form</title>" + page));
    navigate_tab_to(state(), id, first_site_->url("/form-" + name), std::nullopt);
    if (row.how == How::ClickOnSend) {
      ASSERT_TRUE(loaded(id, first_site_->url("/form-" + name)));
      ASSERT_NO_FATAL_FAILURE(click_middle_of_page(id));
    }
    const std::string landed_target =
        std::string(row.lands) + (row.lands == std::string(row.action) ? "?form=" + name
                                                                       : "?after=" + std::string(row.action).substr(7));
    ASSERT_TRUE(run_until([&] { return first_site_->pages().received(landed_target); }, kEnd));
    const auto sent = first_site_->pages().received_requests(landed_target);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, row.method);
    EXPECT_EQ(sent[0].body, std::string(row.method) == "POST" ? "user=u" + name : "");
    EXPECT_EQ(first_site_->pages().request_count(action), 1) << "the form was sent again";
    EXPECT_TRUE(loaded(id, first_site_->url(landed_target), kEnd)) << "the tab shows " << tab(id)->url;
  }
}

// A server that sends the tab to the scheme the browser once held page
// navigations in, with a script for an address, runs nothing, wherever the
// tab was: the bar keeps naming the page on screen.
TEST_F(PageNavigations, ARedirectIntoTheBrowsersPrivateSchemeRunsNothing) {
  const std::string ran = "/ran";
  const std::string script = "javascript:location.href=" + quote_js_string(first_site_->url(ran));
  g_autofree char* escaped = g_uri_escape_string(script.c_str(), nullptr, FALSE);
  LoopbackHttpServer::Answer to_private;
  to_private.status = 302;
  to_private.headers = {{"Location", std::string("velmorin-decide:navigate:") + escaped}};
  other_site_->pages().set_answer("/to-private", to_private);
  first_site_->pages().set_answer(
      "/home", html("<!doctype html><title>home</title><h1>home</h1><script>onload=function(){setTimeout("
                    "function(){location.href=" + quote_js_string(other_site_->url("/to-private")) +
                    "},0)}</script>"));
  first_site_->pages().set_answer("/sentinel", html("<!doctype html>sentinel"));
  enum class From { AnotherSite, AboutHistory, NewTabPage };
  for (const From from : {From::AnotherSite, From::AboutHistory, From::NewTabPage}) {
    SCOPED_TRACE(from == From::AnotherSite ? "from another site" : from == From::AboutHistory ? "typed in about:history" : "from the new-tab page");
    const CreatedTab created = create_content_webview(state(), std::nullopt, false);
    ASSERT_TRUE(created.created);
    const std::uint32_t id = created.id;
    ASSERT_TRUE(run_until([&] { return tab(id)->ready && tab(id)->url == "about:newtab"; }));
    const int asked_before = other_site_->pages().request_count("/to-private");
    std::string stays = "about:newtab";
    switch (from) {
      case From::AnotherSite:
        stays = first_site_->url("/home");
        navigate_tab_to(state(), id, stays, std::nullopt);
        break;
      case From::AboutHistory:
        stays = "about:history";
        navigate_tab(state(), id, stays);
        ASSERT_TRUE(run_until([&] { return tab(id)->ready && tab(id)->url == stays; }));
        navigate_tab(state(), id, other_site_->url("/to-private"));
        break;
      case From::NewTabPage:
        navigate_tab(state(), id, other_site_->url("/to-private"));
        break;
    }
    ASSERT_TRUE(run_until([&] { return other_site_->pages().request_count("/to-private") > asked_before; }));
    EXPECT_TRUE(run_until([&] { return tab(id)->url == stays && !tab(id)->loading; }, kEnd))
        << "the tab shows " << tab(id)->url;
    // A script the redirect carried would have run before the tab's next page.
    navigate_tab_to(state(), id, first_site_->url("/sentinel"), std::nullopt);
    ASSERT_TRUE(loaded(id, first_site_->url("/sentinel")));
    EXPECT_FALSE(first_site_->pages().received(ran)) << "the redirect's script ran";
  }
}

// A frame's form never becomes the tab's address, also right after a form of
// the main frame.
TEST_F(PageNavigations, AFramesFormAfterAMainFrameFormIsNotTheTabs) {
  first_site_->pages().set_answer(
      "/posted", html("<!doctype html><title>posted</title><iframe name=small></iframe>"
                      "<form id=g method=post target=small action=" +
                      quote_js_string(other_site_->url("/bank-login")) +
                      "><input name=p value=q></form><script>onload=function(){g.submit()}</script>"));
  first_site_->pages().set_answer("/own-form", html("<!doctype html><form id=f method=post action=/posted>"
                                                    "<input name=a value=b></form>"
                                                    "<script>onload=function(){f.submit()}</script>"));
  other_site_->pages().set_answer("/bank-login",
                                  html("<!doctype html><script>ipc.postMessage('bank-loaded')</script>bank"));
  const CreatedTab created = create_content_webview(state(), std::nullopt, false);
  ASSERT_TRUE(created.created);
  const std::uint32_t id = created.id;
  navigate_tab_to(state(), id, first_site_->url("/own-form"), std::nullopt);
  // The frame's document is in once it speaks.
  ASSERT_TRUE(run_until([&] { return said("bank-loaded"); }, kEnd));
  EXPECT_TRUE(loaded(id, first_site_->url("/posted"), kEnd)) << "the tab shows " << tab(id)->url;
  EXPECT_EQ(tab(id)->history.entries.back().text, first_site_->url("/posted"));
}

// The address bar names the page on screen while a page's own load is still
// under way, after a page downloads its own address, and after a page stops
// a load the user started.
TEST_F(PageNavigations, TheBarNamesThePageOnScreen) {
  LoopbackHttpServer::Answer slow = html("<!doctype html>slow");
  slow.delay = 8s;
  other_site_->pages().set_answer("/slow", slow);
  first_site_->pages().set_answer(
      "/going", html("<!doctype html><title>going</title><script>onload=function(){setTimeout(function(){"
                     "location.href=" + quote_js_string(other_site_->url("/slow")) + "},0)}</script>"));
  // A page that stops every load in its tab, the user's too.
  first_site_->pages().set_answer(
      "/stopper", html("<!doctype html><title>stopper</title><script>setInterval(function(){window.stop()},40)"
                       "</script>"));
  LoopbackHttpServer::Answer self = html("<!doctype html><title>self</title>"
                                         "<a id=d href=/self download>save</a>"
                                         "<script>onload=function(){setTimeout(function(){d.click()},0)}</script>");
  first_site_->pages().set_answer("/self", self);
  first_site_->pages().set_answer("/before-self", html("<!doctype html><title>before</title>"));

  const CreatedTab created = create_content_webview(state(), std::nullopt, false);
  ASSERT_TRUE(created.created);
  const std::uint32_t id = created.id;
  {
    SCOPED_TRACE("a page's own load under way");
    navigate_tab_to(state(), id, first_site_->url("/going"), std::nullopt);
    ASSERT_TRUE(run_until([&] { return other_site_->pages().received("/slow"); }, kEnd));
    EXPECT_EQ(tab(id)->url, first_site_->url("/going"));
    EXPECT_TRUE(loaded(id, other_site_->url("/slow"), kEnd)) << "the tab shows " << tab(id)->url;
  }
  {
    SCOPED_TRACE("a page that downloads its own address");
    navigate_tab_to(state(), id, first_site_->url("/before-self"), std::nullopt);
    ASSERT_TRUE(loaded(id, first_site_->url("/before-self")));
    const auto downloads = state().downloads.size();
    navigate_tab_to(state(), id, first_site_->url("/self"), std::nullopt);
    // The tab hears of the download as it starts.
    ASSERT_TRUE(run_until([&] { return state().downloads.size() > downloads; }, kEnd)) << "no download";
    EXPECT_EQ(tab(id)->url, first_site_->url("/self"));
    ASSERT_GE(tab(id)->history.entries.size(), 2u);
    EXPECT_EQ(tab(id)->history.entries[tab(id)->history.index].text, first_site_->url("/self"));
  }
  {
    SCOPED_TRACE("a typed address over a page still loading its image");
    LoopbackHttpServer::Answer endless = html("");
    endless.delay = 10min;
    first_site_->pages().set_answer("/endless.png", endless);
    first_site_->pages().set_answer("/endless-page", endless);
    first_site_->pages().set_answer("/with-image",
                                    html("<!doctype html><title>image</title><img src=/endless.png>"));
    navigate_tab_to(state(), id, first_site_->url("/with-image"), std::nullopt);
    // Typed as soon as the page asks for its image: the engine may tell of
    // its commit only after the typed load began, naming that load.
    ASSERT_TRUE(run_until([&] { return first_site_->pages().received("/endless.png"); }, kEnd));
    const std::string typed = first_site_->url("/endless-page");
    navigate_tab(state(), id, typed);
    ASSERT_TRUE(run_until([&] { return first_site_->pages().received("/endless-page"); }, kEnd));
    // The image page's end is not the typed page's, which is still to come.
    EXPECT_FALSE(run_until([&] { return !tab(id)->loading || tab(id)->url != typed; }, 3s))
        << "the tab shows " << tab(id)->url << (tab(id)->loading ? ", loading" : "");
    EXPECT_EQ(tab(id)->webview->document_url(), first_site_->url("/with-image"));
  }
  // A load the user starts over a page that stops every load in its tab
  // ends within moments, and the bar, title, spinner and history name the
  // document on screen: the page, or the browser's own page when that was
  // in before the page could stop it. The servers answer too late for a
  // load of theirs to come in first. (Loads of other sites: see
  // PageStoppingLoads.)
  first_site_->pages().set_answer("/slow", slow);
  proxy_.set_answer("/slow", slow);
  struct UserLoad {
    std::string what;
    std::string address;  // as the tab names it
    bool may_come_in;     // the browser writes it itself, at once
  };
  const UserLoad user_loads[] = {
      {"a typed https address", first_site_->url("/slow?typed"), false},
      {"a typed plain-http address", proxy_.url("/slow"), false},
      {"about:settings, typed", "about:settings", true},
      {"about:account, from the menu", "about:account", true},
  };
  for (const UserLoad& load : user_loads) {
    SCOPED_TRACE("window.stop() during " + load.what);
    navigate_tab_to(state(), id, first_site_->url("/stopper"), std::nullopt);
    ASSERT_TRUE(loaded(id, first_site_->url("/stopper")));
    const NavHistory history = tab(id)->history;
    if (load.what.ends_with("from the menu"))
      run_command(state(), "signin");
    else
      navigate_tab(state(), id, load.address);
    const auto on_stopper = [&] { return names_page(id, first_site_->url("/stopper"), "stopper"); };
    ASSERT_TRUE(run_until(
        [&] { return !tab(id)->loading && (on_stopper() || (tab(id)->url == load.address && tab(id)->ready)); },
        kBack))
        << "the tab shows " << tab(id)->url << (tab(id)->loading ? ", loading" : "");
    const std::string on_screen = document_address(id);
    if (on_stopper()) {
      EXPECT_EQ(on_screen, first_site_->url("/stopper"));
      EXPECT_EQ(tab(id)->history.entries, history.entries);
      EXPECT_EQ(tab(id)->history.index, history.index);
    } else {
      EXPECT_TRUE(load.may_come_in) << "the tab shows " << tab(id)->url;
      EXPECT_EQ(on_screen, load.address.starts_with("about:") ? "about:blank" : load.address);
      EXPECT_EQ(tab(id)->history.entries.size(), history.entries.size() + 1);
    }
  }
}

// A page that changes its own address while a load the user typed is under
// way: the bar keeps the typed address while the chip names the page where
// it is now; once the load ends without a document (the page stopped it),
// the tab names the page's current address and follows its changes again.
// On a busy machine the chrome's word that an address was typed can be
// taken after the user has clicked the bar again and begun typing the next
// one: those keys are the bar's, and the page of the address sent before
// does not take them.
TEST_F(PageNavigations, KeysTypedInTheBarAgainBeforeTheBrowserTookTheAddressStayInTheBar) {
  first_site_->pages().set_answer(
      "/field", html("<!doctype html><title>field</title><input id=f autofocus>"
                     "<script>addEventListener('keydown',function(e){document.title+=e.key},true)</script>"));
  LoopbackHttpServer::Answer next = html("<!doctype html><title>next</title>");
  next.delay = 2s;
  first_site_->pages().set_answer("/next", next);
  ASSERT_NO_FATAL_FAILURE(wait_for_address_field());
  const std::uint32_t id = active();
  navigate_tab(state(), id, first_site_->url("/field"));
  ASSERT_TRUE(loaded(id, first_site_->url("/field")));
  tab(id)->webview->focus();

  WebView& chrome = *state().window.chrome;
  const std::string center =
      evaluate(chrome, ScriptWorld::Page,
               "(function(){var r=document.getElementById('url').getBoundingClientRect();"
               "return Math.round(r.left+r.width/2)+','+Math.round(r.top+r.height/2)})()");
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(center.c_str(), "\"%d,%d\"", &x, &y), 2) << "no address field: " << center;
  const auto window = e2e::window_position_by_title_end(display_.name(), "Velmorin");
  ASSERT_TRUE(window);
  ASSERT_EQ(e2e::run_xdotool(display_.name(), {"mousemove", "--sync", std::to_string(window->first + x),
                                               std::to_string(window->second + y), "click", "1"}),
            0);
  const auto bar_focused = [&] {
    return evaluate(chrome, ScriptWorld::Page, "document.activeElement.id") == "\"url\"";
  };
  ASSERT_TRUE(run_until(bar_focused, 20s)) << "the click did not reach the address field";

  // The word of the address typed before, taken only now.
  handle_chrome_message(state(), "nav:" + first_site_->url("/next"));
  ASSERT_EQ(e2e::run_xdotool(display_.name(), {"type", "--delay", "50", "xyz"}), 0);
  const auto bar_has_keys = [&] {
    return evaluate(chrome, ScriptWorld::Page, "document.getElementById('url').value.indexOf('xyz')>=0") ==
           "true";
  };
  EXPECT_TRUE(run_until(bar_has_keys, 20s))
      << "the bar says " << evaluate(chrome, ScriptWorld::Page, "document.getElementById('url').value")
      << "; the page's title: " << tab_display_title(*tab(id));
  EXPECT_TRUE(bar_focused());
}

TEST_F(PageNavigations, APagesOwnStatesDuringATypedLoadLeaveTheTypedAddressInTheBar) {
  const std::string page = first_site_->url("/states");
  first_site_->pages().set_answer("/states", html("<!doctype html><title>states</title><h1>states</h1>"));
  LoopbackHttpServer::Answer slow = html("<!doctype html><title>typed</title>");
  slow.delay = 60s;  // under way until the page stops it
  first_site_->pages().set_answer("/typed", slow);
  const CreatedTab created = create_content_webview(state(), std::nullopt, false);
  ASSERT_TRUE(created.created);
  const std::uint32_t id = created.id;
  navigate_tab_to(state(), id, page, std::nullopt);
  ASSERT_TRUE(loaded(id, page));

  const std::string typed = first_site_->url("/typed");
  navigate_tab(state(), id, typed);
  ASSERT_TRUE(run_until([&] { return first_site_->pages().received("/typed"); }, kEnd));
  tab(id)->webview->evaluate_script("history.pushState(1, '', '/states/one')", ScriptWorld::Page);
  const std::string one = first_site_->url("/states/one");
  ASSERT_TRUE(run_until([&] { return document_on_screen(*tab(id)).url == one; }, kEnd))
      << "the tab never heard of the page's new address";
  EXPECT_EQ(tab(id)->url, typed);
  EXPECT_TRUE(tab(id)->loading);

  tab(id)->webview->evaluate_script("window.stop()", ScriptWorld::Page);
  EXPECT_TRUE(run_until([&] { return tab(id)->url == one && !tab(id)->loading; }, kGiveBack))
      << "the tab names " << tab(id)->url;
  tab(id)->webview->evaluate_script("history.pushState(2, '', '/states/two')", ScriptWorld::Page);
  EXPECT_TRUE(run_until([&] { return tab(id)->url == first_site_->url("/states/two"); }, kEnd))
      << "the tab names " << tab(id)->url;
  std::vector<std::string> history;
  for (const NavEntry& entry : tab(id)->history.entries) history.push_back(entry.text);
  EXPECT_EQ(history, (std::vector<std::string>{"about:newtab", page, one, first_site_->url("/states/two")}));
}

// A page of the browser's own that a page stopped is not taken over by the
// page's own navigation to its address: every browser page is about:blank,
// and a page's about:blank document is its own. The tab names the browser's
// page only while that page is on screen.
TEST_F(PageNavigations, ABrowsersPageGivenUpIsNotTakenOverByThePagesBlankDocument) {
  const std::string stopper = first_site_->url("/stopper");
  first_site_->pages().set_answer("/stopper", html(stopper_page(4)));
  const CreatedTab created = create_content_webview(state(), std::nullopt, false);
  ASSERT_TRUE(created.created);
  const std::uint32_t id = created.id;
  // The browser's page may come in before the page can stop it.
  bool given_up = false;
  for (int attempt = 0; attempt < 5 && !given_up; ++attempt) {
    navigate_tab_to(state(), id, stopper, std::nullopt);
    ASSERT_TRUE(loaded(id, stopper));
    navigate_tab(state(), id, "about:settings");
    ASSERT_TRUE(run_until(
        [&] {
          return !tab(id)->loading &&
                 (tab(id)->url == stopper || (tab(id)->url == "about:settings" && tab(id)->ready));
        },
        kGiveBack))
        << "the tab shows " << tab(id)->url << (tab(id)->loading ? ", loading" : "");
    given_up = tab(id)->url == stopper;
  }
  ASSERT_TRUE(given_up) << "the settings page came in every time: the page never stopped it";

  tab(id)->webview->evaluate_script("leave('about:blank')", ScriptWorld::Page);
  ASSERT_TRUE(run_until([&] { return document_address(id) == "about:blank"; }, kEnd))
      << "the page never went to about:blank";
  run_until([&] { return !tab(id)->loading; }, kBack);
  if (tab(id)->url == "about:settings") {
    EXPECT_TRUE(shows_heading(id, "Settings"))
        << "the tab names the settings page over the page's own document";
    EXPECT_FALSE(tab(id)->shell_page_secret.empty());
  } else {
    EXPECT_TRUE(names_page(id, stopper, "stopper"))
        << "the tab shows " << tab(id)->url << ", titled " << tab_display_title(*tab(id));
  }
}

// A page that navigates itself while a load the user typed waits, however it
// goes about it: its navigation is dropped and the typed address loads, the
// engine's cancel of the load taken back. Before the typed load starts, the
// page stops it first (its page process drops a load still being decided
// without a word); once under way, the page's navigation alone cancels it.
TEST_F(PageNavigations, APagesOwnNavigationDuringATypedLoadGivesWayToIt) {
  first_site_->pages().set_answer("/stopper", html(stopper_page(40)));
  first_site_->pages().set_answer("/plain", html("<!doctype html><title>plain</title><h1>plain</h1>"));
  LoopbackHttpServer::Answer typed_page = html("<!doctype html><title>typed</title><h1>typed</h1>");
  typed_page.delay = 2s;  // under way when the page navigates
  first_site_->pages().set_answer("/typed", typed_page);
  first_site_->pages().set_answer("/own", html("<!doctype html><title>own</title>"));
  struct Row {
    std::string what;
    std::string page;
    std::string navigation;  // the page's script
    bool once_under_way;     // run once the typed address reached its server
  };
  const std::string own = quote_js_string(first_site_->url("/own"));
  const Row rows[] = {
      {"window.stop() and a navigation before the load starts", "/stopper", "leave(" + own + ")", false},
      {"a navigation while the load is under way", "/plain", "location.href=" + own, true},
  };
  const CreatedTab created = create_content_webview(state(), std::nullopt, false);
  ASSERT_TRUE(created.created);
  const std::uint32_t id = created.id;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string page = first_site_->url(row.page);
    navigate_tab_to(state(), id, page, std::nullopt);
    ASSERT_TRUE(loaded(id, page));
    const int typed_before = first_site_->pages().request_count("/typed");
    const std::string typed = first_site_->url("/typed");
    navigate_tab(state(), id, typed);
    if (row.once_under_way) {
      ASSERT_TRUE(
          run_until([&] { return first_site_->pages().request_count("/typed") > typed_before; }, kEnd));
    }
    // Otherwise run in the page process right behind the typed load.
    tab(id)->webview->evaluate_script(row.navigation, ScriptWorld::Page);
    EXPECT_TRUE(loaded(id, typed, kEnd)) << "the tab shows " << tab(id)->url;
    EXPECT_EQ(tab(id)->webview->document_url(), typed);
    EXPECT_FALSE(first_site_->pages().received("/own")) << "the page's own navigation was sent";
    EXPECT_EQ(tab(id)->history.entries.back().text, typed);
  }
}

// A page that stops a typed address of another site until the browser gives
// it up, then loads that address itself: its load is its own, not the
// user's come back, so the tab names it only once its document is in.
TEST_F(PageNavigations, APagesOwnLoadOfAnAddressGivenUpIsNotTheUsers) {
  const std::string stopper = first_site_->url("/stopper");
  first_site_->pages().set_answer("/stopper", html(stopper_page(5)));
  const std::string typed = other_site_->url("/typed");
  LoopbackHttpServer::Answer slow = html("<!doctype html><title>typed</title><h1>typed</h1>");
  slow.delay = 4s;  // time to see what the tab names before the document comes
  slow.trickle_head = true;
  other_site_->pages().set_answer("/typed", slow);
  const CreatedTab created = create_content_webview(state(), std::nullopt, false);
  ASSERT_TRUE(created.created);
  const std::uint32_t id = created.id;
  navigate_tab_to(state(), id, stopper, std::nullopt);
  ASSERT_TRUE(loaded(id, stopper));
  const NavHistory history = tab(id)->history;
  navigate_tab(state(), id, typed);
  // Sent to the page process behind the typed load, before this thread, the
  // engine's, has let the browser decide that load: the page stops it while
  // it is being decided, however slow the machine.
  tab(id)->webview->evaluate_script("window.stop()", ScriptWorld::Page);
  ASSERT_TRUE(run_until(
      [&] { return !tab(id)->loading && (tab(id)->url == stopper || tab(id)->url == typed); }, kEnd))
      << "the tab shows " << tab(id)->url << (tab(id)->loading ? ", loading" : "");
  ASSERT_EQ(tab(id)->url, stopper) << "the typed load came in: the page never stopped it";
  ASSERT_FALSE(other_site_->pages().received("/typed")) << "the typed load reached its server";
  tab(id)->webview->evaluate_script("leave(" + quote_js_string(typed) + ")", ScriptWorld::Page);
  ASSERT_TRUE(run_until([&] { return other_site_->pages().received("/typed"); }, kEnd))
      << "the page's own load never started";
  EXPECT_FALSE(
      run_until([&] { return tab(id)->url != stopper && tab(id)->webview->document_url() == stopper; }, 3s))
      << "the tab names " << tab(id)->url << " over the page";
  EXPECT_EQ(tab(id)->history.entries, history.entries);
  EXPECT_TRUE(loaded(id, typed, kEnd)) << "the page's own load never came: the tab shows " << tab(id)->url;
}

// A page that stops every load in its tab, every few milliseconds, and an
// address of another site typed over it: the page can stop that load too
// while the engine decides it, and then the engine tells nothing at all. The
// bar may name the address while the engine really loads it (its server has
// the request) and once it commits or its failure shows; otherwise, within
// seconds, the bar, title, spinner and history name the page again.
class PageStoppingLoads : public PageNavigations, public ::testing::WithParamInterface<int> {};

TEST_P(PageStoppingLoads, CannotKeepTheBarOnAnotherSite) {
  const std::string stopper = first_site_->url("/stopper");
  first_site_->pages().set_answer(
      "/stopper", html("<!doctype html><title>stopper</title><h1>stopper</h1><script>setInterval(function(){"
                       "window.stop()}," + std::to_string(GetParam()) + ")</script>"));
  const auto typed_page = html("<!doctype html><title>typed</title><h1>typed</h1>");
  LoopbackHttpServer::Answer slow = typed_page;
  slow.delay = 4s;
  other_site_->pages().set_answer("/typed", slow);
  const std::string fast = "http://second.test/typed";
  proxy_.set_answer(fast, typed_page);
  struct Typed {
    std::string what;
    std::string address;
    std::function<bool()> sent;  // its server has the request
    std::string heading;         // of the document it shows once in: its page, or its error page
  };
  const Typed typed_loads[] = {
      {"an https site that answers after a few seconds", other_site_->url("/typed"),
       [&] { return other_site_->pages().received("/typed"); }, "typed"},
      {"a name that resolves nowhere", "https://nosuch.invalid/", [] { return false; },
       "Can’t find nosuch.invalid"},
      {"a plain-http site that answers at once", fast, [&] { return proxy_.received(fast); }, "typed"},
  };
  const CreatedTab created = create_content_webview(state(), std::nullopt, false);
  ASSERT_TRUE(created.created);
  const std::uint32_t id = created.id;
  for (const Typed& typed : typed_loads) {
    SCOPED_TRACE(typed.what + ", typed over a page calling window.stop() every " + std::to_string(GetParam()) +
                 " ms");
    navigate_tab_to(state(), id, stopper, std::nullopt);
    ASSERT_TRUE(loaded(id, stopper));
    const NavHistory history = tab(id)->history;
    navigate_tab(state(), id, typed.address);
    const auto on_stopper = [&] { return !tab(id)->loading && names_page(id, stopper, "stopper"); };
    const auto typed_in = [&] { return !tab(id)->loading && tab(id)->url == typed.address; };
    ASSERT_TRUE(run_until([&] { return on_stopper() || typed_in() || typed.sent(); }, kGiveBack))
        << "the tab shows " << tab(id)->url << (tab(id)->loading ? ", loading" : "")
        << ", and nothing was sent for it";
    // A failure names the typed address until the browser's error page is
    // in, a load the page may stop as well.
    const auto typed_shown = [&] { return typed_in() && heading(id).starts_with("\"" + typed.heading); };
    ASSERT_TRUE(run_until([&] { return on_stopper() || typed_shown(); }, kEnd))
        << "the tab shows " << tab(id)->url << (tab(id)->loading ? ", loading" : "");
    if (tab(id)->url == stopper) {
      const std::string on_screen = document_address(id);
      // Unless a load given up on started after all and came in since.
      EXPECT_TRUE(on_screen == stopper || tab(id)->url != stopper) << "the tab names the page over " << on_screen;
      if (on_stopper()) {
        EXPECT_EQ(tab(id)->history.entries, history.entries);
        EXPECT_EQ(tab(id)->history.index, history.index);
      }
    }
    // The typed address names its own document once in: its page, or its error page.
    if (tab(id)->url != stopper) {
      EXPECT_TRUE(shows_heading(id, typed.heading)) << "the tab names " << tab(id)->url << " over the page";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFewMilliseconds, PageStoppingLoads, ::testing::Values(5, 40),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Every" + std::to_string(info.param) + "ms";
                         });

// A typed https address of another site over a plain-http page that stops
// every load in its tab: the bar shows the address as typed, but nothing
// vouches for a site whose document never came. The chip, the tab's and the
// window's titles and the site panel describe the page on screen while the
// load is under way, and still once the browser has given it up.
TEST_F(PageNavigations, NothingVouchesForATypedSiteWhoseDocumentHasNotCome) {
  const std::string stopper = "http://plain.test/stopper";
  proxy_.set_answer(stopper, html("<!doctype html><title>stopper</title><h1>stopper</h1><script>"
                                  "setInterval(function(){window.stop()},40)</script>"));
  // Should the engine start the typed load after all, its page comes too late to matter here.
  LoopbackHttpServer::Answer late = html("<!doctype html><title>typed</title><h1>typed</h1>");
  late.delay = 10min;
  other_site_->pages().set_answer("/typed", late);
  const std::string typed = other_site_->url("/typed");

  const CreatedTab created = create_content_webview(state(), std::nullopt, false);
  ASSERT_TRUE(created.created);
  const std::uint32_t id = created.id;
  navigate_tab_to(state(), id, stopper, std::nullopt);
  ASSERT_TRUE(loaded(id, stopper));
  ASSERT_TRUE(run_until([&] { return tab(id)->title == "stopper"; }, kEnd)) << "the page never named itself";
  // On a busy machine the chrome's own page can come after the tab's: until
  // it is in, the chrome holds an empty document, which has no chip to read.
  ASSERT_TRUE(run_until([&] { return state().window.chrome_ready; }, kEnd)) << "the chrome page never came";
  // Every panel the shell hands the page's shell-world script is noted there too.
  ASSERT_EQ(evaluate(*tab(id)->webview, ScriptWorld::Shell,
                     "(function(){var h=window.__velmorinShellHandlers,open=h.get('site-info');"
                     "h.set('site-info',function(d){window.__panels=(window.__panels||[]).concat([d]);"
                     "return open(d);});return true;})()"),
            "true");

  // What the user sees of the tab: the chip's kind, the field, the tab's and the window's title, and the
  // title of the site panel opened over the page.
  std::size_t panels = 0;
  const auto seen = [&] {
    const std::string chrome =
        evaluate(*state().window.chrome, ScriptWorld::Page,
                 "[document.getElementById('chip').className,document.getElementById('url').value,"
                 "document.querySelector('.tab.active .title').textContent].join('|')");
    // Copied at once: the window's title is set again, and its old text freed, while the loop runs below.
    const char* title =
        gtk_window_get_title(dynamic_cast<GtkWindowImpl&>(*state().window.native_window).native());
    const std::string window = title ? title : "";
    toggle_site_info_panel(state(), 40);
    std::string panel;
    run_until(
        [&] {
          panel = evaluate(
              *tab(id)->webview, ScriptWorld::Shell,
              "(function(){var p=(window.__panels||[])[" + std::to_string(panels) +
                  "];if(!p)return '';var d=document.createElement('div');"
                  "d.innerHTML=JSON.parse(p).html;return d.querySelector('.title').textContent;})()");
          return panel.size() > 2;
        },
        10s);
    toggle_site_info_panel(state(), 40);  // closed again
    panels += 2;
    return chrome + " / " + window + " / " + panel;
  };
  const auto page_on_screen_with_bar = [&](const std::string& bar) {
    return "\"chip insecure|" + bar +
           "|stopper\" / stopper \u2014 Velmorin / \"Not secure \u00b7 plain.test\"";
  };

  navigate_tab(state(), id, typed);
  {
    SCOPED_TRACE("while the typed load is under way");
    EXPECT_EQ(seen(), page_on_screen_with_bar(typed));
    // Looked at before the browser gave the load up: the page stops it before the engine starts it.
    ASSERT_TRUE(tab(id)->url == typed && tab(id)->loading)
        << "the load ended before the test could look: the tab shows " << tab(id)->url;
  }
  ASSERT_TRUE(
      run_until([&] { return !tab(id)->loading || other_site_->pages().received("/typed"); }, kGiveBack))
      << "never given up: the tab shows " << tab(id)->url;
  if (!tab(id)->loading) {
    SCOPED_TRACE("once the browser gave the load up");
    ASSERT_EQ(tab(id)->url, stopper);
    EXPECT_EQ(seen(), page_on_screen_with_bar(stopper));
  }
}

// The browser's page-process extension behind one that holds every page
// process that starts while the test asks it to.
class SlowPageProcesses : public PageNavigations {
 protected:
  void SetUp() override {
    // The page processes' sandbox shows them only the extensions folder.
    const std::filesystem::path holds = std::filesystem::path(VELMORIN_HELD_START_WEBEXT_DIR) / "holds";
    ASSERT_TRUE(create_dirs(holds));
    hold_ = holds / ("hold-" + std::to_string(::getpid()));
    ::setenv("VELMORIN_WEBEXT_DIR", VELMORIN_HELD_START_WEBEXT_DIR, 1);
    ::setenv("VELMORIN_TEST_HOLD_FILE", hold_.c_str(), 1);
    PageNavigations::SetUp();
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove(hold_, ignored);
    PageNavigations::TearDown();
  }
  // A new tab showing the first site's page; its id. The other site has a
  // page of its own, "there".
  std::uint32_t tab_showing_here() {
    first_site_->pages().set_answer("/here", html("<!doctype html><title>here</title><h1>here</h1>"));
    other_site_->pages().set_answer("/there", html("<!doctype html><title>there</title><h1>there</h1>"));
    const CreatedTab created = create_content_webview(state(), std::nullopt, false);
    EXPECT_TRUE(created.created);
    navigate_tab_to(state(), created.id, first_site_->url("/here"), std::nullopt);
    EXPECT_TRUE(loaded(created.id, first_site_->url("/here")));
    return created.id;
  }

  std::filesystem::path hold_;
};

// A load of another site whose page process is slow to start is not given
// up while the process starts: the tab names it, loading, until it commits.
TEST_F(SlowPageProcesses, ALoadOfAnotherSiteIsNotGivenUpWhileItsPageProcessStarts) {
  const std::uint32_t id = tab_showing_here();
  ASSERT_FALSE(HasFailure());

  const std::string typed = other_site_->url("/there");
  ASSERT_TRUE(write_file_atomically(hold_, ""));
  navigate_tab(state(), id, typed);
  // Longer than the browser takes to ask the page on screen about a load,
  // shorter than it waits for a load to start at all.
  EXPECT_FALSE(run_until([&] { return tab(id)->url != typed || !tab(id)->loading; }, 2500ms))
      << "given up: the tab shows " << tab(id)->url << (tab(id)->loading ? ", loading" : "")
      << (other_site_->pages().received("/there") ? ", and the load was not held" : "");
  // Held all along: a page process already running would have sent it.
  EXPECT_FALSE(other_site_->pages().received("/there")) << "the load started: its page process was not held";
  std::filesystem::remove(hold_);
  EXPECT_TRUE(loaded(id, typed, kEnd)) << "the tab shows " << tab(id)->url;
  EXPECT_TRUE(shows_heading(id, "there"));
}

// A machine slower than the browser thought: a load whose page process takes
// longer to start than the browser waits is given up, and commits when it
// comes; the next load of another site is waited for that long.
TEST_F(SlowPageProcesses, ALoadGivenUpThatStartsAfterAllMakesTheNextOnesWaitLonger) {
  const std::uint32_t id = tab_showing_here();
  ASSERT_FALSE(HasFailure());
  // On a busy machine the browser's own start (its first page processes)
  // can take so long that the first give-up already waits the longest there
  // is, and nothing is left to learn. Loads of the page on screen, which
  // start at once, take their place among the starts remembered.
  const std::string here = first_site_->url("/here");
  constexpr auto kFirstGiveUpAtMost = ShellLoadWatch::kGiveUpWithinAtMost * 2 / 3;
  const auto warm_until = std::chrono::steady_clock::now() + kEnd;
  while (ShellLoadWatch::give_up_now() > kFirstGiveUpAtMost &&
         std::chrono::steady_clock::now() < warm_until) {
    navigate_tab_to(state(), id, here, std::nullopt);
    ASSERT_TRUE(loaded(id, here));
  }
  ASSERT_LE(ShellLoadWatch::give_up_now(), kFirstGiveUpAtMost)
      << "no load starts quickly enough to learn from";

  const std::string typed = other_site_->url("/there");
  // Its document comes a while after the load starts: time to see the tab
  // name it before.
  LoopbackHttpServer::Answer slow = html("<!doctype html><title>there</title><h1>there</h1>");
  slow.delay = 3s;
  other_site_->pages().set_answer("/there", slow);
  ASSERT_TRUE(write_file_atomically(hold_, ""));
  const auto held_since = std::chrono::steady_clock::now();
  navigate_tab(state(), id, typed);
  ASSERT_TRUE(run_until([&] { return tab(id)->url == typed && tab(id)->loading; }));
  ASSERT_TRUE(run_until([&] { return tab(id)->url == first_site_->url("/here") && !tab(id)->loading; }, kGiveBack))
      << "never given up: the tab shows " << tab(id)->url;
  const auto first_wait =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - held_since);
  EXPECT_FALSE(other_site_->pages().received("/there")) << "the load started: its page process was not held";
  std::filesystem::remove(hold_);
  EXPECT_TRUE(run_until(
      [&] { return tab(id)->url == typed && tab(id)->loading && tab(id)->webview->document_url() == here; },
      kEnd))
      << "the load that started after all was not named again before its document came: the tab shows "
      << tab(id)->url << " over " << tab(id)->webview->document_url();
  ASSERT_TRUE(loaded(id, typed, kEnd)) << "the load given up never committed: the tab shows " << tab(id)->url;

  // Twice as long as the late start took, which was longer than the first
  // give-up, up to the longest the browser ever waits. Halfway between that
  // and the wait of a browser that learnt nothing (as long as the first):
  // seconds either side.
  const auto held_for =
      std::min((first_wait + std::min(2 * first_wait, ShellLoadWatch::kGiveUpWithinAtMost)) / 2,
               ShellLoadWatch::kGiveUpWithinAtMost - 1s);
  EXPECT_GT(ShellLoadWatch::give_up_now(), held_for)
      << "the first give-up came after " << first_wait.count() << " ms";

  // The next load of another site is waited for that long. A site never
  // shown, whose page process cannot be one kept from before.
  const std::string next = "http://third.test/next";
  proxy_.set_answer(next, html("<!doctype html><title>next</title><h1>next</h1>"));
  ASSERT_TRUE(write_file_atomically(hold_, ""));
  const auto next_since = std::chrono::steady_clock::now();
  navigate_tab(state(), id, next);
  const auto to_ms = [](auto took) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  };
  EXPECT_FALSE(run_until([&] { return tab(id)->url != next || !tab(id)->loading; }, held_for))
      << "given up after " << to_ms(std::chrono::steady_clock::now() - next_since) << " ms, the first after "
      << first_wait.count() << " ms: the tab shows " << tab(id)->url;
  EXPECT_FALSE(proxy_.received(next)) << "the load started: its page process was not held";
  std::filesystem::remove(hold_);
  EXPECT_TRUE(loaded(id, next, kEnd)) << "the tab shows " << tab(id)->url;
}

// A new tab's first page has nothing under it that could stop it: it waits
// for its page process however long that takes to start, and gets what was
// queued for it.
TEST_F(SlowPageProcesses, ANewTabsFirstPageWaitsForItsPageProcess) {
  ASSERT_TRUE(write_file_atomically(hold_, ""));
  const CreatedTab created = create_content_webview(state(), std::nullopt, false);
  ASSERT_TRUE(created.created);
  const std::uint32_t id = created.id;
  show_toast_in_tab(state(), id, "queued toast");
  ASSERT_FALSE(tab(id)->ready);
  ASSERT_FALSE(tab(id)->pending_toasts.empty());
  EXPECT_FALSE(run_until([&] { return tab(id)->ready || tab(id)->pending_toasts.empty(); },
                         ShellLoadWatch::give_up_now() + 2s))
      << "given up: the tab is " << (tab(id)->ready ? "ready" : "not ready") << " with "
      << tab(id)->pending_toasts.size() << " toasts queued";
  std::filesystem::remove(hold_);
  EXPECT_TRUE(run_until([&] { return tab(id)->ready; }, kEnd)) << "the new-tab page never came";
  EXPECT_TRUE(tab(id)->pending_toasts.empty()) << "what was queued never reached the page";
  EXPECT_EQ(tab(id)->url, "about:newtab");
}

// No user action: HTTPS-only mode refuses the page's own navigation, and the
// page stops the notice the browser writes in its place. The bar, title,
// spinner and history name the page again, or the notice when it came in
// before the page could stop it; the refused address is never sent.
TEST_F(PageNavigations, APageThatStopsTheHttpsOnlyNoticeKeepsItsTab) {
  const std::string refused = "http://bank.test/login";
  first_site_->pages().set_answer(
      "/refuser", html("<!doctype html><title>refuser</title><script>onload=function(){setTimeout(function(){"
                       "location.href=" + quote_js_string(refused) +
                       ";setInterval(function(){window.stop()},4)},0)}</script>"));
  apply_pref_change(state(), "https_only", "true");
  const CreatedTab created = create_content_webview(state(), std::nullopt, false);
  ASSERT_TRUE(created.created);
  const std::uint32_t id = created.id;
  ASSERT_TRUE(run_until([&] { return tab(id)->ready && tab(id)->url == "about:newtab"; }));
  navigate_tab_to(state(), id, first_site_->url("/refuser"), std::nullopt);
  const auto on_refuser = [&] { return names_page(id, first_site_->url("/refuser"), "refuser"); };
  const int stops = https_only_stops_;
  ASSERT_TRUE(run_until([&] { return https_only_stops_ > stops; }, kEnd)) << "nothing was refused";
  // Either the notice came in before the page could stop it, or the tab
  // is back on the page, which stays the last entry of its history.
  const auto on_notice = [&] { return tab(id)->https_stop_url == refused && tab(id)->ready; };
  ASSERT_TRUE(run_until([&] { return !tab(id)->loading && (on_refuser() || on_notice()); }, kBack))
      << "the tab shows " << tab(id)->url << (tab(id)->loading ? ", loading" : "");
  if (on_refuser()) {
    EXPECT_EQ(document_address(id), first_site_->url("/refuser"));
    ASSERT_FALSE(tab(id)->history.entries.empty());
    EXPECT_EQ(tab(id)->history.index, tab(id)->history.entries.size() - 1);
    EXPECT_EQ(tab(id)->history.entries.back().text, first_site_->url("/refuser"));
  } else {
    EXPECT_EQ(document_address(id), "about:blank");
    EXPECT_TRUE(shows_heading(id, "bank.test isn't using a secure connection"));
  }
  EXPECT_FALSE(proxy_.received(refused)) << "refused, yet sent";
}

}  // namespace
}  // namespace velmorin
