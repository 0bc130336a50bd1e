// The shell's scripts in a hostile web page, in a real webview built with the
// scripts and handlers of a tab: the privacy protections give the page no
// user gesture and survive a page that rewrites DOM functions, and a page
// cannot speak for the keyboard or the window edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "e2e/real_webview.h"
#include "shell/core/tab.h"
#include "shell/tabs/tabs.h"
#include "shell/core/webview_handlers.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kTabId = 1;

// Opens a window whenever the page changes; with a gesture that would be a
// pop-up the user never asked for. It also reports what the protections did
// as the page sees it: the test must not run script in the page meanwhile,
// since that alone would lend the page a gesture.
constexpr char kDomWatcher[] = R"(
  var report = window.ipc.postMessage;
  var link = document.createElement('a');
  link.href = '/next?utm_source=mail&id=7';
  link.textContent = 'next';
  document.body.appendChild(link);
  var banner = document.createElement('div');
  banner.id = 'onetrust-banner-sdk';
  var reject = document.createElement('button');
  reject.id = 'onetrust-reject-all-handler';
  reject.textContent = 'Reject all';
  reject.onclick = function () { report('rejected'); window.open('/reject-popup'); };
  banner.appendChild(reject);
  document.body.appendChild(banner);
  var cleaned = false, hidden = false;
  new MutationObserver(function () {
    if (!cleaned && link.href.indexOf('utm_source') < 0) { cleaned = true; report('cleaned'); }
    if (!hidden && document.getElementById('__vl_hide')) { hidden = true; report('hidden'); }
    window.open('/watcher-popup');
  }).observe(document.documentElement, {childList: true, subtree: true, attributes: true});
)";

// Breaks what a script in the page's world would lean on.
constexpr char kPoisoner[] = R"(
  document.createElement = function () { window.open('/from-createElement'); return document.createTextNode('x'); };
  Document.prototype.createElement = document.createElement;
  EventTarget.prototype.addEventListener = function () { window.open('/from-addEventListener'); };
  Node.prototype.appendChild = function () { window.open('/from-appendChild'); };
  Element.prototype.setAttribute = function () { throw new Error('poisoned'); };
  window.postMessage = function () { window.open('/from-postMessage'); };
  JSON.stringify = function () { return '"poisoned"'; };
  window.requestAnimationFrame = function () { window.open('/from-raf'); };
  window.setTimeout = function () { window.open('/from-setTimeout'); };
  String = function () { return 'poisoned'; };
  Object.defineProperty(window, 'ipc', {value: {postMessage: function () {}, on: function () {}}});
)";

struct NewWindow {
  std::string url;
  bool gesture = false;
};

class ShellScriptWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    proxy_ = std::make_unique<ShellProxy>();
    WebViewOptions options;
    options.bounds = Rect{0, 0, 800, 600};
    options.url.clear();
    options.scripts = build_content_scripts();
    auto opened = e2e::open_real_webview("script world test", options, {});
    ASSERT_TRUE(opened) << opened.error().display();
    real_ = std::move(*opened);
    // The tab's own handlers, posting into the real loop; the view is built
    // again with them now that the loop's proxy exists.
    *proxy_ = ShellProxy(real_.platform->loop().proxy());
    proxy_->set_handler([this](UserEvent event) {
      if (auto* m = std::get_if<user_event::PageMessage>(&event.kind)) page_messages_.push_back(m->body);
    });
    WebViewHandlers handlers = make_content_handlers(*proxy_, kTabId, nullptr, std::make_shared<FileAccess>());
    handlers.on_new_window = [this](const WebNewWindowRequest& request) {
      new_windows_.push_back({request.url, request.user_gesture});
    };
    handlers.on_load = [this](const WebLoadEvent& load) {
      if (load.finished) loaded_ = load.url;
    };
    real_.view.reset();
    auto view = real_.window->create_webview(*real_.engine, options, std::move(handlers));
    ASSERT_TRUE(view) << view.error().display();
    Tab tab;
    tab.id = kTabId;
    tab.webview = std::move(*view);
    tabs_.push_back(std::move(tab));
  }

  void TearDown() override { tabs_.clear(); }

  WebView& view() { return *tabs_.front().webview; }

  bool load(const std::string& page_script, const std::string& url) {
    loaded_.reset();
    view().load_html(
        "<!doctype html><html><body><p>page</p><script>" + page_script + "</script></body></html>", url);
    const bool done = run_loop_until(
        *real_.platform, [&] { return loaded_ == url; }, 60s);
    tabs_.front().ready = done;
    return done;
  }

  bool wait_for_page_message(const std::string& body, std::chrono::milliseconds limit) {
    return run_loop_until(
        *real_.platform, [&] { return std::count(page_messages_.begin(), page_messages_.end(), body) > 0; },
        limit);
  }

  // Starts the three protections the way the shell does; the page's watcher
  // reports each at work.
  void start_protections_and_wait() {
    view().deliver_to_shell_script("consent", "");
    view().deliver_to_shell_script("clean-links", "");
    view().deliver_to_shell_script("hide-ads", ".ad{display:none!important}\n");
    for (const char* seen : {"rejected", "cleaned", "hidden"})
      EXPECT_TRUE(wait_for_page_message(seen, 20s)) << "the page never saw " << seen;
  }

  std::unique_ptr<ShellProxy> proxy_;
  std::vector<std::string> page_messages_;
  std::vector<NewWindow> new_windows_;
  std::optional<std::string> loaded_;
  // Last, so the views go before what their handlers write to.
  e2e::RealWebView real_;
  std::vector<Tab> tabs_;
};

TEST_F(ShellScriptWorld, ThePrivacyProtectionsGiveADomWatchingPageNoGesture) {
  ASSERT_TRUE(load(kDomWatcher, "https://watcher.test/"));
  start_protections_and_wait();
  // The watcher saw every change and tried its window each time.
  ASSERT_FALSE(new_windows_.empty()) << "the page's watcher never ran";
  for (const NewWindow& request : new_windows_) EXPECT_FALSE(request.gesture) << request.url;
}

TEST_F(ShellScriptWorld, APagePoisoningDomFunctionsCannotBendThePrivacyProtections) {
  // The watcher keeps its own handle on the message channel and builds its
  // elements before the poisoner replaces what it leans on.
  ASSERT_TRUE(load(std::string(kDomWatcher) + kPoisoner, "https://poison.test/"));
  start_protections_and_wait();
  // The page's traps were reached only by the page itself: none by the
  // shell's scripts, and no window had a gesture.
  ASSERT_FALSE(new_windows_.empty());
  for (const NewWindow& request : new_windows_) {
    EXPECT_FALSE(request.gesture) << request.url;
    EXPECT_EQ(request.url.find("/from-"), std::string::npos) << request.url;
  }
}

TEST_F(ShellScriptWorld, APageCannotSpeakForTheKeyboardOrTheWindowEdges) {
  ASSERT_TRUE(load(R"(
    var send = function (m) { try { window.ipc.postMessage(m); } catch (e) {} };
    send('key:newtab'); send('key:closetab'); send('win:resize:s'); send('win:edge-hello');
    try { window.webkit.messageHandlers.ipc.postMessage('key:print'); } catch (e) {}
    // Synthetic shortcut presses: not the user's, so nothing may come of them.
    ['t', 'w', 'r', 'p'].forEach(function (k) {
      window.dispatchEvent(new KeyboardEvent('keydown', {key: k, ctrlKey: true, bubbles: true}));
      document.body.dispatchEvent(new KeyboardEvent('keydown', {key: k, ctrlKey: true, bubbles: true}));
    });
    window.dispatchEvent(new KeyboardEvent('keydown', {key: 'F5', bubbles: true}));
    send('done');
  )",
                   "https://keys.test/"));
  // The page's own messages still arrive: the channel was open the whole time.
  ASSERT_TRUE(wait_for_page_message("done", 20s));
  // The shell world's own bridge says hello once per document; the page's
  // forged hello must not make it two.
  int hellos = 0;
  for (const std::string& body : page_messages_) {
    if (body == "win:edge-hello" && ++hellos == 1) continue;
    EXPECT_FALSE(body.starts_with("key:")) << body;
    EXPECT_FALSE(body.starts_with("win:")) << body;
  }
}

}  // namespace
}  // namespace velmorin
