// Hostile pages against the real engine, under a virtual display: frames that
// try to pass for the tab, navigations a page starts on its own, redirects,
// and senders of page messages that try to pass for someone else. Pages are
// served by our own loopback server; nothing is assumed about timing beyond
// the order in which the engine reports things.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gtk_platform.h"
#include "suite_platform.h"
#include "test_support/loopback_http_server.h"
#include "test_support/temp_dir.h"
#include "virtual_display.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kWait = 45s;  // a first page on a loaded machine takes long to come

LoopbackHttpServer::Answer page(std::string body) {
  LoopbackHttpServer::Answer answer;
  answer.body = std::move(body);
  return answer;
}

LoopbackHttpServer::Answer redirect_to(std::string location) {
  LoopbackHttpServer::Answer answer;
  answer.status = 302;
  answer.headers = {{"Location", std::move(location)}};
  return answer;
}

struct Asked {
  WebNavigation navigation;
  Clock::time_point when;
};

class HostilePages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(start_suite_platform(display_, platform_, engine_));
    server_ = new LoopbackHttpServer;
  }
  static void TearDownTestSuite() {
    delete engine_;
    delete server_;
  }

  void SetUp() override {
    auto made = platform_->create_window(WindowOptions{.title = "hostile"});
    ASSERT_TRUE(made) << made.error().message;
    window_ = std::move(*made);
  }
  void TearDown() override {
    view_.reset();
    window_.reset();
  }

  // A tab's content view; the shell refuses every address that contains "refused".
  void open(const std::string& url) {
    WebViewOptions options;
    options.bounds = {0, 0, 1024, 700};
    options.url = url;
    WebViewHandlers handlers;
    handlers.on_navigation = [this](const WebNavigation& n) {
      asked_.push_back(Asked{n, Clock::now()});
      return n.url.find("refused") == std::string::npos;
    };
    handlers.on_load = [this](const WebLoadEvent& e) {
      if (e.finished) finished_.push_back(e.url);
    };
    handlers.on_message = [this](const WebMessage& m) { messages_.push_back(m); };
    handlers.on_commit = [this](const WebCommit& c) { commits_.push_back(c.url); };
    handlers.on_load_stopped = [this](const WebLoadStop& s) { stops_.push_back(s.url); };
    auto view = window_->create_webview(**engine_, options, std::move(handlers));
    ASSERT_TRUE(view) << view.error().message;
    view_ = std::move(*view);
  }

  bool wait_for(const std::function<bool()>& done) { return run_loop_until(*platform_, done, kWait); }
  bool wait_finished(const std::string& url) {
    return wait_for([&] { return std::count(finished_.begin(), finished_.end(), url) > 0; });
  }
  const WebMessage* message(const std::string& body) const {
    for (const auto& m : messages_)
      if (m.body == body) return &m;
    return nullptr;
  }
  bool wait_message(const std::string& body) {
    return wait_for([&] { return message(body) != nullptr; });
  }
  const Asked* asked(const std::string& url) const {
    for (const auto& a : asked_)
      if (a.navigation.url == url) return &a;
    return nullptr;
  }
  std::vector<std::string> asked_urls() const {
    std::vector<std::string> urls;
    for (const auto& a : asked_) urls.push_back(a.navigation.url);
    return urls;
  }

  static inline Platform* platform_ = nullptr;
  static inline std::shared_ptr<WebEngine>* engine_ = nullptr;
  static inline LoopbackHttpServer* server_ = nullptr;
  static inline VirtualDisplay* display_ = nullptr;
  std::unique_ptr<Window> window_;
  std::unique_ptr<WebView> view_;
  std::vector<Asked> asked_;
  std::vector<std::string> finished_;
  std::vector<std::string> commits_;
  std::vector<std::string> stops_;
  std::vector<WebMessage> messages_;
};

// A page that sends a hidden frame to a bank's login page by every means a
// script has: a form (GET and POST) and a link, each aimed at the frame.
TEST_F(HostilePages, AFramesNavigationNeverReachesTheShellAsTheTabs) {
  const std::string bank = server_->url("/login", "localhost");
  server_->set_answer("/login", page("<script>ipc.postMessage('bank-frame:' + location.search)</script>"));
  server_->set_answer(
      "/spoof.html",
      page("<iframe name=f style='display:none'></iframe><iframe name=g style='display:none'></iframe>"
           "<iframe name=h style='display:none'></iframe>"
           "<form id=get target=f action='" +
           bank +
           "'><input name=via value=get></form>"
           "<form id=post target=g method=post action='" +
           bank +
           "?via=post'><input name=a value=b></form>"
           "<a id=link target=h href='" +
           bank +
           "?via=link'>bank</a>"
           "<script>onload=function(){document.getElementById('get').submit();"
           "document.getElementById('post').submit();document.getElementById('link').click();}</script>"));
  open(server_->url("/spoof.html"));
  ASSERT_TRUE(wait_message("bank-frame:?via=get"));
  ASSERT_TRUE(wait_message("bank-frame:?via=post"));
  ASSERT_TRUE(wait_message("bank-frame:?via=link"));
  EXPECT_EQ(asked_urls(), std::vector<std::string>{server_->url("/spoof.html")})
      << "only the tab's own page was asked about";
  EXPECT_EQ(commits_, std::vector<std::string>{server_->url("/spoof.html")}) << "a frame's document is no commit";
  EXPECT_EQ(view_->url(), server_->url("/spoof.html"));
  for (const auto& m : messages_) EXPECT_FALSE(m.main_frame) << m.body;
}

// What a page starts in its own tab goes on as the page made it, unasked and
// sent once: a form keeps its method and body, a redirect keeps what its
// status says. The view reports only where the tab landed.
TEST_F(HostilePages, APageStartedNavigationGoesOnAsThePageMadeIt) {
  server_->set_answer("/landed", page("<script>ipc.postMessage('landed:'+location.search)</script>landed"));
  for (const int status : {307, 303}) {
    auto answer = redirect_to("/landed?" + std::to_string(status));
    answer.status = status;
    server_->set_answer("/moved-" + std::to_string(status), answer);
  }
  struct Case {
    const char* action;  // where the form posts
    const char* landed;  // the target the tab shows at the end
    const char* method;  // how the last request reached it
  };
  const Case cases[] = {
      {"/landed?post", "/landed?post", "POST"},
      {"/moved-307", "/landed?307", "POST"},
      {"/moved-303", "/landed?303", "GET"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const std::string form_page = "/form-" + std::to_string(++n) + ".html";
    server_->set_answer(form_page, page(std::string("<form id=f method=post action='") + c.action +
                                        "'><input name=a value=b></form>"
                                        "<script>onload=function(){f.submit()}</script>"));
    asked_.clear();
    commits_.clear();
    messages_.clear();
    open(server_->url(form_page));
    const std::string landed = c.landed;
    ASSERT_TRUE(wait_message("landed:" + landed.substr(landed.find('?'))));
    EXPECT_EQ(asked_urls(), std::vector<std::string>{server_->url(form_page)}) << "only the shell's own load";
    const auto sent = server_->received_requests(landed);
    ASSERT_EQ(sent.size(), 1u) << "sent once, never again by the browser";
    EXPECT_EQ(sent[0].method, c.method);
    EXPECT_EQ(sent[0].body, std::string(c.method) == "POST" ? "a=b" : "");
    EXPECT_EQ(sent[0].header("referer"), server_->url(form_page));
    EXPECT_EQ(commits_, (std::vector<std::string>{server_->url(form_page), server_->url(landed)}));
  }
}

// The browser's private schemes cannot be reached by a page or a server: a
// redirect or navigation to them runs nothing and passes off no address
// other than a plain-http one as refused (which a redirect could name anyway).
TEST_F(HostilePages, NoPageOrServerReachesTheBrowsersPrivateSchemes) {
  const std::string encoded = "javascript%3Aipc.postMessage('ran')";
  server_->set_answer("/to-stop", redirect_to("velmorin-https-stop:" + encoded));
  server_->set_answer("/to-stop-http", redirect_to("velmorin-https-stop:http%3A%2F%2Fbank.example%2F"));
  server_->set_answer("/to-blocked", redirect_to("velmorin-blocked:403"));
  // The scheme that held page-started navigations for the shell once, which
  // loaded what its address named into the page on screen.
  server_->set_answer("/to-decide", redirect_to("velmorin-decide:navigate:" + encoded));
  const std::string ways[] = {
      "location.href='/to-decide'",
      "location.href='/to-stop'",
      "location.href='/to-stop-http'",
      "location.href='/to-blocked'",
      "location.href='velmorin-https-stop:" + encoded + "'",
      "location.href='velmorin-blocked:403'",
      "document.body.innerHTML+='<iframe src=\"velmorin-https-stop:" + encoded + "\"></iframe>'",
  };
  int n = 0;
  for (const std::string& how : ways) {
    SCOPED_TRACE(how);
    const std::string start = "/private-" + std::to_string(++n) + ".html";
    server_->set_answer(start, page("<script>onload=function(){setTimeout(function(){" + how +
                                    "},0)}</script>start"));
    messages_.clear();
    stops_.clear();
    finished_.clear();
    open(server_->url(start));
    ASSERT_TRUE(wait_finished(server_->url(start)));
    // Whatever the navigation led to is over once the document then showing answers.
    auto last_probe = Clock::now() - 1s;
    ASSERT_TRUE(wait_for([&] {
      if (Clock::now() - last_probe > 200ms) {
        last_probe = Clock::now();
        view_->evaluate_script("setTimeout(function(){ipc.postMessage('after')},100)");
      }
      return message("after") != nullptr;
    }));
    EXPECT_FALSE(message("ran")) << "a script ran from a private scheme's address";
    for (const std::string& stop : stops_) EXPECT_FALSE(stop.starts_with("javascript:")) << stop;
  }
}

TEST_F(HostilePages, AnAllowedRedirectShowsWhereTheTabLanded) {
  server_->set_answer("/moved", redirect_to(server_->url("/landing.html")));
  server_->set_answer("/landing.html", page("<script>ipc.postMessage('landed')</script>landing"));
  server_->set_answer(
      "/script-start.html",
      page("<script>onload=function(){setTimeout(function(){location.href='/moved?script'},0)}"
           "</script>start"));
  const std::string landing = server_->url("/landing.html");
  for (const std::string& start : {server_->url("/moved?typed"), server_->url("/script-start.html")}) {
    SCOPED_TRACE(start);
    commits_.clear();
    finished_.clear();
    messages_.clear();
    open(start);
    ASSERT_TRUE(wait_message("landed"));
    ASSERT_TRUE(wait_finished(landing));
    ASSERT_FALSE(commits_.empty());
    EXPECT_EQ(commits_.back(), landing) << "the redirect's target, not the address that sent it on";
    EXPECT_EQ(std::count(commits_.begin(), commits_.end(), server_->url("/moved?script")), 0);
    EXPECT_EQ(view_->url(), landing);
    EXPECT_EQ(message("landed")->frame_url, landing);
  }
}

// A page that keeps its frame's postMessage and moves the frame elsewhere
// cannot post as the frame's next document.
TEST_F(HostilePages, APostMessageKeptFromALeftDocumentIsDropped) {
  server_->set_answer("/first-frame.html", page("first"));
  server_->set_answer("/second-frame.html",
                      page("<script>parent.kept('stale');ipc.postMessage('fresh')</script>second"));
  server_->set_answer("/keeper.html", page("<iframe id=f src='/first-frame.html'></iframe><script>"
                                           "var post;onload=function(){post=f.contentWindow.ipc.postMessage;"
                                           "f.src='/second-frame.html'};"
                                           "function kept(m){post(m)}</script>"));
  open(server_->url("/keeper.html"));
  ASSERT_TRUE(wait_message("fresh"));
  EXPECT_EQ(message("fresh")->frame_url, server_->url("/second-frame.html"));
  EXPECT_FALSE(message("stale")) << "posted through the frame's old document, as "
                                 << message("stale")->frame_url;
}

// Frames that show no address of their own carry the origin they really have
// and are never the main frame.
TEST_F(HostilePages, FramesWithoutAnAddressOfTheirOwnCarryTheirTrueOrigin) {
  server_->set_answer(
      "/internal-looking.html",
      page("<iframe id=blank></iframe><iframe srcdoc=\"<script>ipc.postMessage('srcdoc')</script>\"></iframe>"
           "<iframe src=\"data:text/html,<script>ipc.postMessage('data')</script>\"></iframe>"
           "<iframe id=b></iframe><script>"
           "blank.contentWindow.ipc.postMessage('blank');"
           "b.src=URL.createObjectURL(new Blob([\"<script>ipc.postMessage('blob')<\\/script>\"],"
           "{type:'text/html'}));</script>"));
  open(server_->url("/internal-looking.html"));
  const std::string origin = "http://127.0.0.1:" + std::to_string(server_->port());
  struct Case {
    const char* body;
    std::string origin;
  };
  for (const Case& c :
       {Case{"blank", origin}, Case{"srcdoc", origin}, Case{"data", "null"}, Case{"blob", origin}}) {
    SCOPED_TRACE(c.body);
    ASSERT_TRUE(wait_message(c.body));
    EXPECT_FALSE(message(c.body)->main_frame);
    EXPECT_EQ(message(c.body)->origin, c.origin);
  }
}

TEST_F(HostilePages, ALocalFileCannotPostThroughAnyOfItsFrames) {
  TempDir folder;
  const auto path = folder.path() / "local.html";
  std::ofstream(path) << "<iframe id=blank></iframe><script>ipc.postMessage('file-main');"
                         "blank.contentWindow.ipc.postMessage('file-frame');</script>local";
  const std::string file_url = "file://" + path.string();
  server_->set_answer("/after-file.html", page("<script>ipc.postMessage('after-file')</script>"));
  open(file_url);
  ASSERT_TRUE(wait_finished(file_url));
  // Messages keep their order: anything the file posted comes before this.
  view_->load_url(server_->url("/after-file.html"));
  ASSERT_TRUE(wait_message("after-file"));
  EXPECT_FALSE(message("file-frame")) << "posted from " << message("file-frame")->frame_url;
  EXPECT_FALSE(message("file-main"));
}

}  // namespace
}  // namespace velmorin
