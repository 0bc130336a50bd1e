// The shell's data for its own scripts in a view of the real engine, when the
// view has held more than one document: each piece reaches the document shown
// and no other.

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gtk_platform.h"
#include "suite_platform.h"
#include "test_support/loopback_http_server.h"
#include "virtual_display.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

// Each document names itself once it starts and reports every probe it
// receives, both through the shell world's own channel.
constexpr char kProbeScript[] =
    "(function(){var me=String(Math.random()).slice(2);window.ipc.postMessage('hello:'+me);"
    "window.ipc.on('probe',function(d){window.ipc.postMessage('got:'+me+':'+d);});})();";

class ShellDataChannelE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(start_suite_platform(display_, platform_, engine_));
    server_ = new LoopbackHttpServer;
    LoopbackHttpServer::Answer page;
    page.body = "<!doctype html><title>page</title>page";
    page.headers = {{"Cache-Control", "no-store"}};
    server_->set_answer("/page.html", page);
    server_->set_answer("/other.html", page);
  }
  static void TearDownTestSuite() {
    delete engine_;
    delete server_;
  }

  void SetUp() override {
    auto made = platform_->create_window(WindowOptions{.title = "data channel"});
    ASSERT_TRUE(made) << made.error().message;
    window_ = std::move(*made);
    WebViewOptions options;
    options.bounds = {0, 0, 800, 600};
    options.scripts.push_back(UserScript{kProbeScript, ScriptWorld::Shell, false});
    WebViewHandlers handlers;
    handlers.on_shell_message = [this](const WebMessage& m) {
      if (m.body.starts_with("hello:")) hellos_.push_back(m.body.substr(6));
      if (m.body.starts_with("got:")) got_.push_back(m.body.substr(4));
    };
    auto view = window_->create_webview(**engine_, options, std::move(handlers));
    ASSERT_TRUE(view) << view.error().message;
    view_ = std::move(*view);
  }
  void TearDown() override {
    view_.reset();
    window_.reset();
  }

  bool wait_for(const std::function<bool()>& done) { return run_loop_until(*platform_, done, 20s); }
  // Loads a document and waits until it has named itself.
  void show(const std::function<void()>& load) {
    const std::size_t before = hellos_.size();
    load();
    ASSERT_TRUE(wait_for([&] { return hellos_.size() > before; })) << "no new document started";
  }

  static inline Platform* platform_ = nullptr;
  static inline std::shared_ptr<WebEngine>* engine_ = nullptr;
  static inline LoopbackHttpServer* server_ = nullptr;
  static inline VirtualDisplay* display_ = nullptr;
  std::unique_ptr<Window> window_;
  std::unique_ptr<WebView> view_;
  std::vector<std::string> hellos_;
  std::vector<std::string> got_;
};

TEST_F(ShellDataChannelE2e, EachDeliveryReachesOnlyTheDocumentShownAfterAnotherOneOfTheView) {
  struct Case {
    const char* what;
    std::function<void(WebView&)> first;
    std::function<void(WebView&)> second;
  };
  const std::string page = server_->url("/page.html");
  const std::string other = server_->url("/other.html");
  const Case cases[] = {
      {"the same address loaded again", [&](WebView& v) { v.load_url(page); },
       [&](WebView& v) { v.load_url(page); }},
      {"a web page after a page of the shell's own",
       [](WebView& v) { v.load_html("<!doctype html><title>shell</title>shell", ""); },
       [&](WebView& v) { v.load_url(other); }},
      {"a page of the shell's own after a web page", [&](WebView& v) { v.load_url(other); },
       [](WebView& v) { v.load_html("<!doctype html><title>shell</title>shell", ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(show([&] { c.first(*view_); }));
    const std::string first = hellos_.back();
    ASSERT_NO_FATAL_FAILURE(show([&] { c.second(*view_); }));
    const std::string shown = hellos_.back();
    ASSERT_NE(shown, first);
    got_.clear();
    // One at a time, and then a burst: each must land in the shown document,
    // whole, also where the data holds line breaks (an answer's channel name
    // ends at its first one).
    const auto data = [](int i) {
      return i % 2 ? std::to_string(i) : std::to_string(i) + "\nover\r\nlines\n\nand a blank one\n";
    };
    for (int i = 0; i < 5; ++i) {
      view_->deliver_to_shell_script("probe", data(i));
      ASSERT_TRUE(wait_for([&] { return got_.size() == static_cast<std::size_t>(i + 1); }))
          << "probe " << i << " reached no document";
    }
    for (int i = 5; i < 10; ++i) view_->deliver_to_shell_script("probe", data(i));
    ASSERT_TRUE(wait_for([&] { return got_.size() >= 10; })) << "the burst reached no document";
    // Anything still on its way to another document would arrive by now.
    run_loop_until(
        *platform_, [] { return false; }, 1s);
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) expected.push_back(shown + ":" + data(i));
    EXPECT_EQ(got_, expected);
  }
}

// The engine keeps one JavaScriptCore context of the UI process for the values
// it hands over (script results, message values) and drops it once it has
// gone unused for a while (up to about ten seconds). A document's question
// stays open until data comes, so an answer is often given long after the
// question came, past that release.
TEST_F(ShellDataChannelE2e, AnAnswerGivenAfterTheEngineDroppedItsIdleContextStillArrives) {
  // A fresh view's first load may show more than one document: the second load names the one shown.
  ASSERT_NO_FATAL_FAILURE(show([&] { view_->load_url(server_->url("/page.html")); }));
  ASSERT_NO_FATAL_FAILURE(show([&] { view_->load_url(server_->url("/other.html")); }));
  const std::string shown = hellos_.back();
  got_.clear();
  view_->deliver_to_shell_script("probe", "before");
  ASSERT_TRUE(wait_for([&] { return got_.size() == 1; })) << "the document asks nothing";
  const auto asked = std::chrono::steady_clock::now();

  // A script result of the engine's own gives its shared context; it is
  // watched until the engine drops it.
  g_autoptr(WebKitNetworkSession) session = webkit_network_session_new_ephemeral();
  WebKitWebView* probe =
      WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, nullptr)));
  webkit_web_view_load_html(probe, "<!doctype html><title>probe</title>probe", nullptr);
  // Outlives the test: the context may go after a failed check has ended it.
  struct Watch {
    bool evaluated = false;
    bool dropped = false;
  };
  static Watch watch;
  watch = Watch{};
  const auto evaluated = [](GObject* source, GAsyncResult* result, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    watch->evaluated = true;
    g_autoptr(JSCValue) value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    if (!value) return;
    g_object_weak_ref(
        G_OBJECT(jsc_value_get_context(value)),
        [](gpointer data, GObject*) { static_cast<Watch*>(data)->dropped = true; }, watch);
  };
  webkit_web_view_evaluate_javascript(probe, "1", -1, nullptr, nullptr, nullptr, evaluated, &watch);
  ASSERT_TRUE(wait_for([&] { return watch.evaluated; })) << "the probe's script gave no result";
  // The probe view goes first, so that nothing of it keeps the context in use.
  g_object_unref(probe);
  // Dropped, and as long after the question as the engine ever keeps it idle.
  ASSERT_TRUE(run_loop_until(
      *platform_, [&] { return watch.dropped && std::chrono::steady_clock::now() - asked > 12s; }, 60s))
      << "the engine kept its script context for a minute without use";

  // The document's question came before the release; its answer after it.
  view_->deliver_to_shell_script("probe", "after the release");
  ASSERT_TRUE(wait_for([&] { return got_.size() == 2; })) << "the answer after the release did not arrive";
  view_->deliver_to_shell_script("probe", "and the next");
  ASSERT_TRUE(wait_for([&] { return got_.size() == 3; })) << "the document stopped asking";
  EXPECT_EQ(got_, (std::vector<std::string>{shown + ":before", shown + ":after the release",
                                            shown + ":and the next"}));
}

}  // namespace
}  // namespace velmorin
