// The shell's data for its own scripts in a view of the real engine, when the
// view has held more than one document: each piece reaches the document shown
// and no other.

#include <gtest/gtest.h>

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
    auto made = platform_->create_window(WindowOptions{"data channel"});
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
    // One at a time, and then a burst: each must land in the shown document.
    for (int i = 0; i < 5; ++i) {
      view_->deliver_to_shell_script("probe", std::to_string(i));
      ASSERT_TRUE(wait_for([&] { return got_.size() == static_cast<std::size_t>(i + 1); }))
          << "probe " << i << " reached no document";
    }
    for (int i = 5; i < 10; ++i) view_->deliver_to_shell_script("probe", std::to_string(i));
    ASSERT_TRUE(wait_for([&] { return got_.size() >= 10; })) << "the burst reached no document";
    // Anything still on its way to another document would arrive by now.
    run_loop_until(
        *platform_, [] { return false; }, 1s);
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) expected.push_back(shown + ":" + std::to_string(i));
    EXPECT_EQ(got_, expected);
  }
}

}  // namespace
}  // namespace velmorin
