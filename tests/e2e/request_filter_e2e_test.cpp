// The request filter against hostile pages in the real engine, under a virtual
// display. Three loopback servers on different addresses stand for two sites
// and a listed tracker; a request proven not to leave is one the tracker's
// server never received although the page saw its attempt settle.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gtk_platform.h"
#include "suite_platform.h"
#include "test_support/loopback_http_server.h"
#include "virtual_display.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 20s;

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) out += (out.empty() ? "" : ", ") + text;
  return out;
}

class RequestFilterEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(start_suite_platform(display_, platform_, engine_));
    site_a_ = new LoopbackHttpServer("127.0.0.1");
    site_b_ = new LoopbackHttpServer("127.0.0.2");
    tracker_ = new LoopbackHttpServer("127.0.0.3");
    for (LoopbackHttpServer* site : {site_a_, site_b_}) add_site_answers(*site);
    RequestFilterRules rules;
    rules.hosts = {tracker_->address()};
    (*engine_)->set_request_filter_rules(rules);
  }
  static void TearDownTestSuite() {
    (*engine_)->set_request_filter_rules({});
    delete engine_;
    delete site_a_;
    delete site_b_;
    delete tracker_;
    // The platform and its display stay: GTK cannot be started twice in one process.
  }

  static LoopbackHttpServer::Answer answer(std::string content_type, std::string body) {
    LoopbackHttpServer::Answer a;
    a.content_type = std::move(content_type);
    a.body = std::move(body);
    return a;
  }

  // A script that reports how a request to the tracker settled, as
  // "<tag>:answered" or "<tag>:failed"; either way it is over.
  static std::string report_fetch(const std::string& url, const std::string& tag, const std::string& post) {
    return "fetch('" + url +
           "',{mode:'no-cors'}).then(function(){return 'answered'},function(){return 'failed'})"
           ".then(function(r){" +
           post + "('" + tag + ":'+r)});";
  }

  // The same pages on both sites, each reaching for the tracker in its own way.
  static void add_site_answers(LoopbackHttpServer& site) {
    const auto tracked = [](const std::string& path) { return tracker_->url(path); };
    // Image and fetch from the page itself; the page's own image shows the page ran.
    site.set_answer("/tracked.html",
                    answer("text/html",
                           "<img src='/own.gif' onload=\"ipc.postMessage('own-loaded')\">"
                           "<script>var q=location.search.slice(1);"
                           "var img=new Image();img.onload=function(){ipc.postMessage('img:loaded')};"
                           "img.onerror=function(){ipc.postMessage('img:failed')};"
                           "img.src='" +
                               tracked("/pixel.gif") + "?'+q;" + "fetch('" + tracked("/beacon") +
                               "?'+q,{mode:'no-cors'}).then("
                               "function(){ipc.postMessage('fetch:answered')},"
                               "function(){ipc.postMessage('fetch:failed')});</script>"));
    site.set_answer("/own.gif", answer("image/gif", gif()));
    // A WebSocket handshake, from the page and from a dedicated worker; a
    // refused one reports an error, a failed handshake an error and a close.
    const std::string open_socket =
        "var ws=new WebSocket('ws://" + tracker_->address() + ":" + std::to_string(tracker_->port()) +
        "/socket'+SUFFIX);ws.onerror=ws.onclose=function(e){POST('settled:'+e.type)};";
    const auto socket_script = [&](const std::string& suffix, const std::string& post) {
      std::string script = open_socket;
      script.replace(script.find("SUFFIX"), 6, "'" + suffix + "'");
      script.replace(script.find("POST"), 4, post);
      return script;
    };
    site.set_answer("/socket.html",
                    answer("text/html", "<script>try{" + socket_script("", "ipc.postMessage") +
                                            "}catch(e){ipc.postMessage('settled:refused '+e)}</script>"));
    site.set_answer("/worker-socket.html",
                    answer("text/html",
                           "<script>var w=new Worker('/socket-worker.js');"
                           "w.onmessage=function(e){ipc.postMessage(e.data)};</script>"));
    site.set_answer("/socket-worker.js",
                    answer("text/javascript", "try{" + socket_script("-from-worker", "postMessage") +
                                                  "}catch(e){postMessage('settled:refused '+e)}"));
    // A shared worker's own fetch.
    site.set_answer(
        "/shared.html",
        answer("text/html",
               "<script>if(typeof SharedWorker==='undefined'){ipc.postMessage('settled:unavailable')}"
               "else{var w=new SharedWorker('/shared.js');"
               "w.port.onmessage=function(e){ipc.postMessage('settled:'+e.data)};"
               "w.onerror=function(){ipc.postMessage('settled:error')};w.port.start();}</script>"));
    site.set_answer("/shared.js",
                    answer("text/javascript",
                           "onconnect=function(e){var port=e.ports[0];" +
                               report_fetch(tracked("/shared-fetch"), "fetch", "port.postMessage") + "};"));
    // A service worker's imported script and its own fetch.
    site.set_answer(
        "/service.html",
        answer("text/html",
               "<script>if(!('serviceWorker' in navigator)){ipc.postMessage('settled:unavailable')}"
               "else{navigator.serviceWorker.onmessage=function(e){ipc.postMessage('settled:'+e.data)};"
               "navigator.serviceWorker.register('/sw.js').then(function(){return "
               "navigator.serviceWorker.ready})"
               ".then(function(r){r.active.postMessage('go')},"
               "function(e){ipc.postMessage('settled:register-failed '+e)});}</script>"));
    site.set_answer("/sw.js", answer("text/javascript",
                                     "var imported='no';try{importScripts('" + tracked("/sw-import.js") +
                                         "');imported='yes'}catch(e){imported='failed'}"
                                         "self.onmessage=function(e){var source=e.source;" +
                                         report_fetch(tracked("/sw-fetch"), "import-'+imported+',fetch",
                                                      "source.postMessage") +
                                         "};"));
    tracker_->set_answer("/sw-import.js", answer("text/javascript", "self.fromTracker=1;"));
    tracker_->set_answer("/pixel.gif", answer("image/gif", gif()));
  }

  static std::string gif() {
    return std::string(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
        "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
        43);
  }

  void SetUp() override {
    auto window = platform_->create_window(WindowOptions{.title = "request filter"});
    ASSERT_TRUE(window) << window.error().message;
    window_ = std::move(*window);
  }
  void TearDown() override {
    view_.reset();
    window_.reset();
  }

  void open_view() {
    WebViewOptions options;
    options.bounds = {0, 0, 800, 600};
    WebViewHandlers handlers;
    // Only the page being waited for: the one before may still be posting.
    handlers.on_message = [this](const WebMessage& m) {
      if (m.frame_url == current_url_) messages_.push_back(m.body);
    };
    auto view = window_->create_webview(**engine_, options, std::move(handlers));
    ASSERT_TRUE(view) << view.error().message;
    view_ = std::move(*view);
  }

  // Loads a page and waits until every message starting with one of the
  // prefixes has arrived; the messages of that page.
  std::vector<std::string> load_and_wait(const std::string& url, const std::vector<std::string>& prefixes) {
    messages_.clear();
    current_url_ = url;
    view_->load_url(url);
    const bool all = run_loop_until(
        *platform_,
        [&] {
          for (const auto& prefix : prefixes) {
            bool seen = false;
            for (const auto& m : messages_) seen = seen || m.rfind(prefix, 0) == 0;
            if (!seen) return false;
          }
          return true;
        },
        kWait);
    EXPECT_TRUE(all) << url << " sent only: " << joined(messages_);
    return messages_;
  }

  static bool has(const std::vector<std::string>& messages, const std::string& body) {
    for (const auto& m : messages)
      if (m == body) return true;
    return false;
  }

  static inline Platform* platform_ = nullptr;
  static inline std::shared_ptr<WebEngine>* engine_ = nullptr;
  static inline VirtualDisplay* display_ = nullptr;
  static inline LoopbackHttpServer* site_a_ = nullptr;
  static inline LoopbackHttpServer* site_b_ = nullptr;
  static inline LoopbackHttpServer* tracker_ = nullptr;
  std::unique_ptr<Window> window_;
  std::unique_ptr<WebView> view_;
  std::string current_url_;
  std::vector<std::string> messages_;
};

TEST_F(RequestFilterEndToEnd, EveryPageOfAProtectedTabIsFilteredWhateverSiteItMovesTo) {
  open_view();
  view_->attach_request_filter();
  // Back and forth between two sites: the engine may put each in a page
  // process of its own, new or kept from before.
  const std::vector<std::pair<std::string, LoopbackHttpServer*>> steps = {
      {"first-a", site_a_}, {"then-b", site_b_}, {"back-to-a", site_a_}, {"b-again", site_b_}};
  for (const auto& [step, site] : steps) {
    SCOPED_TRACE(step);
    const auto seen = load_and_wait(site->url("/tracked.html?" + step), {"own-loaded", "img:", "fetch:"});
    EXPECT_TRUE(has(seen, "img:failed")) << joined(seen);
    EXPECT_FALSE(tracker_->received("/pixel.gif?" + step));
    EXPECT_FALSE(tracker_->received("/beacon?" + step));
  }

  // Detached, the next page of the same site reaches the tracker: the filter
  // did the blocking, and detaching reached the page's process.
  view_->detach_request_filter();
  const auto seen = load_and_wait(site_b_->url("/tracked.html?detached"), {"own-loaded", "img:", "fetch:"});
  EXPECT_TRUE(has(seen, "img:loaded")) << joined(seen);
  EXPECT_TRUE(tracker_->received("/pixel.gif?detached"));
}

TEST_F(RequestFilterEndToEnd, SocketsAndWorkersOfAProtectedTabNeverReachAListedHost) {
  struct Fixture {
    const char* page;
    std::vector<std::string> tracker_targets;  // what this page reaches for
  };
  const Fixture fixtures[] = {
      {"/socket.html", {"/socket"}},
      {"/worker-socket.html", {"/socket-from-worker"}},
      {"/shared.html", {"/shared-fetch"}},
      {"/service.html", {"/sw-import.js", "/sw-fetch"}},
  };
  open_view();
  view_->attach_request_filter();
  for (const auto& fixture : fixtures) {
    SCOPED_TRACE(fixture.page);
    const auto seen = load_and_wait(site_a_->url(fixture.page), {"settled:"});
    for (const auto& target : fixture.tracker_targets) {
      EXPECT_FALSE(tracker_->received(target)) << "the page saw: " << joined(seen);
    }
  }

  // Without the filter the same pages do reach the tracker, so the fixtures
  // are real attempts (a second site: nothing of the first one's workers is kept).
  view_->detach_request_filter();
  for (const auto& fixture : fixtures) {
    SCOPED_TRACE(std::string("detached ") + fixture.page);
    const auto seen = load_and_wait(site_b_->url(fixture.page), {"settled:"});
    for (const auto& target : fixture.tracker_targets) {
      EXPECT_TRUE(tracker_->received(target)) << "the page saw: " << joined(seen);
    }
  }
}

}  // namespace
}  // namespace velmorin
