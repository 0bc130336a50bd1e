// The script every content page gets, in a real webview: console output
// reaches the shell as messages; a local file sends nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/real_webview.h"
#include "shell/tabs/tabs.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

// Each test gets its own fixture, so its own webview and an empty message list. The handlers set
// in SetUp only record: every message is appended to messages_, and a finished load puts its URL
// in loaded_. The helpers run the platform loop until those fields show what the test waits for.
class ContentScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    WebViewOptions options;
    options.bounds = Rect{0, 0, 800, 600};
    options.scripts.push_back(UserScript{build_content_init_script(), ScriptWorld::Page, false});
    WebViewHandlers handlers;
    handlers.on_message = [this](const WebMessage& message) { messages_.push_back(message); };
    handlers.on_load = [this](const WebLoadEvent& load) {
      if (load.finished) loaded_ = load.url;
    };
    auto opened = e2e::open_real_webview("content scripts test", options, std::move(handlers));
    // A fatal failure here makes gtest skip the test body, so no test reaches real_.view without
    // an opened view.
    ASSERT_TRUE(opened) << opened.error().display();
    real_ = std::move(*opened);
  }

  bool load(const std::string& html, const std::string& base_url) {
    // Cleared before the load starts, or a second load of the same URL would match the old value
    // and return at once.
    loaded_.reset();
    real_.view->load_html(html, base_url);
    // The match is exact, so base_url must be spelled as the view reports it, trailing slash
    // included.
    return run_loop_until(
        *real_.platform, [&] { return loaded_ == base_url; }, 60s);
  }
  bool wait_for(const std::string& prefix) {
    return run_loop_until(
        *real_.platform,
        [&] {
          // Searches from the first message on, so one that arrived before the call also counts.
          return std::any_of(messages_.begin(), messages_.end(),
                             [&](const WebMessage& m) { return m.body.starts_with(prefix); });
        },
        30s);
  }
  std::vector<std::string> bodies_starting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& m : messages_)
      if (m.body.starts_with(prefix)) found.push_back(m.body);
    return found;
  }

  std::vector<WebMessage> messages_;
  std::optional<std::string> loaded_;
  // Last, so the view goes before what its handlers write to.
  e2e::RealWebView real_;
};

TEST_F(ContentScripts, ConsoleOutputReachesTheShell) {
  ASSERT_TRUE(
      load("<!doctype html><script>console.log('hi', {a: 1}, null, undefined);"
           "console.warn('careful');console.error('broken');console.info('note');"
           "console.log('done');</script>",
           "https://page.test/"));
  // The page logs this last, so the checks below start once the earlier output should be in.
  ASSERT_TRUE(wait_for("console-log:{\"t\":\"log\",\"m\":\"done\"}"));
  const auto logs = bodies_starting("console-log:{\"t\":\"log\"");
  // Three needs console.info to be tagged "log" too: hi, note and done.
  ASSERT_GE(logs.size(), 3u);
  // Arguments are joined by spaces, with the object as JSON; its quotes are escaped because m is
  // itself a JSON string.
  EXPECT_EQ(logs[0], "console-log:{\"t\":\"log\",\"m\":\"hi {\\\"a\\\":1} null undefined\"}");
  const auto warns = bodies_starting("console-log:{\"t\":\"warn\"");
  ASSERT_EQ(warns.size(), 1u);
  EXPECT_EQ(warns[0], "console-log:{\"t\":\"warn\",\"m\":\"careful\"}");
  EXPECT_EQ(bodies_starting("console-log:{\"t\":\"err\"").size(), 1u);
  EXPECT_EQ(messages_.front().frame_url, "https://page.test/");
}

TEST_F(ContentScripts, ALocalFileCannotPostAnything) {
  TempDir dir;
  // Each direct post has its own try, so a throw cannot stop the script before it sets the title.
  ASSERT_TRUE(
      load("<!doctype html><script>console.log('from file');"
           "try{window.ipc.postMessage('direct')}catch(e){}"
           "try{window.webkit.messageHandlers.ipc.postMessage('handler')}catch(e){}"
           "window.open('https://x.test/');document.title='ran';</script>",
           "file://" + (dir.path() / "page.html").string()));
  // The page's script did run: only its messages went nowhere.
  auto title = e2e::evaluate_and_wait(real_, "document.title", 30s);
  ASSERT_TRUE(title.has_value());
  ASSERT_TRUE(*title);
  // The result comes back as JSON text, hence the quotes around ran.
  EXPECT_EQ(**title, "\"ran\"");
  // A web page afterwards still speaks, so the quiet above is not a dead channel.
  ASSERT_TRUE(load("<!doctype html><script>console.log('web');</script>", "https://after.test/"));
  ASSERT_TRUE(wait_for("console-log:{\"t\":\"log\",\"m\":\"web\"}"));
  // messages_ is not cleared between loads, so this covers the file page too.
  for (const auto& m : messages_) {
    EXPECT_NE(m.body, "direct");
    EXPECT_NE(m.body, "handler");
    // A substring search, since console text would arrive wrapped in a console-log body.
    EXPECT_EQ(m.body.find("from file"), std::string::npos);
  }
}

}  // namespace
}  // namespace velmorin
