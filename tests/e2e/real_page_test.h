#pragma once
// A test fixture for one page of the shell's in a real webview: it keeps what
// the page posts, in order, waits for a message, runs scripts in the page and
// takes everything posted before now.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "e2e/real_webview.h"

namespace velmorin::e2e {

class RealPageTest : public ::testing::Test {
 protected:
  // Opens the page; every message it posts lands in messages_.
  void open_page(const std::string& title, const WebViewOptions& options) {
    WebViewHandlers handlers;
    handlers.on_message = [this](const WebMessage& message) { messages_.push_back(message.body); };
    auto opened = open_real_webview(title, options, std::move(handlers));
    ASSERT_TRUE(opened) << opened.error().display();
    real_ = std::move(*opened);
  }

  bool wait_for_message(const std::string& body) {
    using namespace std::chrono_literals;
    return run_loop_until(
        *real_.platform,
        [&] { return std::find(messages_.begin(), messages_.end(), body) != messages_.end(); }, 60s);
  }

  // Runs a script in the page and gives the JSON text of its value.
  std::string eval(const std::string& script) {
    using namespace std::chrono_literals;
    auto result = evaluate_and_wait(real_, script, 30s);
    EXPECT_TRUE(result.has_value()) << script;
    if (!result || !*result) return "<failed>";
    return **result;
  }

  // What the page posted before now: a sentinel goes after it through the
  // same channel, and once it is back everything posted earlier is too.
  std::vector<std::string> take_messages() {
    const std::string sentinel = "test:sentinel:" + std::to_string(++sentinels_);
    eval("window.ipc.postMessage('" + sentinel + "'), 1");
    EXPECT_TRUE(wait_for_message(sentinel)) << "the sentinel never came back";
    auto end = std::find(messages_.begin(), messages_.end(), sentinel);
    std::vector<std::string> taken(messages_.begin(), end);
    messages_.erase(messages_.begin(), end == messages_.end() ? end : end + 1);
    return taken;
  }

  int sentinels_ = 0;
  std::vector<std::string> messages_;
  // Last, so the view goes before what its handlers write to.
  RealWebView real_;
};

}  // namespace velmorin::e2e
