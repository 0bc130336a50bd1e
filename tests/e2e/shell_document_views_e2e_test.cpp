// The chrome page in a real webview built as the shell builds it, with a
// hostile page beside it: nothing dropped, clicked, scripted or typed can load
// another document into the chrome, and the engine shows no menu of its own.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/real_webview.h"
#include "platform/gtk/gtk_platform.h"
#include "screen_input.h"
#include "shell/core/assets.h"
#include "shell/core/webview_handlers.h"
#include "test_support/loopback_http_server.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

constexpr int kChromeHeight = 128;

// A page whose whole body is one link to a document that, once loaded in the
// chrome, asks the shell to move the tab to the attacker's address.
std::string page_with_link(const std::string& target) {
  return "<!doctype html><body style=\"margin:0\">"
         "<a id=\"link\" href=\"" +
         target +
         "\" style=\"display:block;width:100vw;height:100vh;background:#c00\">drag me</a>"
         "<script>addEventListener('dragstart',function(){window.ipc.postMessage('dragstart');});</script>";
}

class ShellDocumentViews : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.set_answer("/pwned", {.body = "<!doctype html>pwned"});
    proxy_ = std::make_unique<ShellProxy>();

    WebViewOptions chrome;
    chrome.bounds = Rect{0, 0, 1000, kChromeHeight};
    chrome.url.clear();
    chrome.shell_document = true;
    WebViewOptions page;
    page.bounds = Rect{0, kChromeHeight, 1000, 500};
    page.url.clear();

    // The chrome's handlers are the shell's, posting into the real loop.
    auto opened = e2e::open_real_webview("shell document test", page, page_handlers());
    ASSERT_TRUE(opened) << opened.error().display();
    real_ = std::move(*opened);
    *proxy_ = ShellProxy(real_.platform->loop().proxy());
    proxy_->set_handler([this](UserEvent event) {
      if (auto* m = std::get_if<user_event::ChromeMessage>(&event.kind)) chrome_messages_.push_back(m->body);
    });
    WebViewHandlers handlers = make_chrome_handlers(*proxy_, 1);
    handlers.on_load = [this](const WebLoadEvent& load) {
      if (!load.finished) ++chrome_load_starts_;
    };
    auto built = real_.window->create_webview(*real_.engine, chrome, std::move(handlers));
    ASSERT_TRUE(built) << built.error().display();
    chrome_ = std::move(*built);
    chrome_->load_html(chrome_page_html(), kShellDocumentAddress);
    ASSERT_TRUE(wait_for_chrome_message("ready", 60s)) << "the chrome page never started";
    chrome_load_starts_ = 0;
  }

  void TearDown() override { chrome_.reset(); }

  WebViewHandlers page_handlers() {
    WebViewHandlers handlers;
    handlers.on_message = [this](const WebMessage& message) { page_messages_.push_back(message.body); };
    handlers.on_load = [this](const WebLoadEvent& load) {
      if (load.finished) page_loaded_ = true;
    };
    return handlers;
  }

  bool wait_for_chrome_message(const std::string& prefix, std::chrono::milliseconds limit) {
    return run_loop_until(
        *real_.platform,
        [&] {
          return std::any_of(chrome_messages_.begin(), chrome_messages_.end(),
                             [&](const std::string& m) { return m.starts_with(prefix); });
        },
        limit);
  }

  std::string eval_in_chrome(const std::string& script) {
    auto result = std::make_shared<std::optional<Result<std::string>>>();
    chrome_->evaluate_script(script, ScriptWorld::Page,
                             [result](Result<std::string> r) { *result = std::move(r); });
    run_loop_until(
        *real_.platform, [&] { return result->has_value(); }, 30s);
    if (!result->has_value() || !**result) return "<failed>";
    return ***result;
  }

  // The chrome still shows the shell's own document, with what the test set in it.
  void expect_chrome_intact() {
    EXPECT_EQ(eval_in_chrome("location.href"), "\"about:blank\"");
    EXPECT_EQ(eval_in_chrome("!!document.getElementById('tabs') && window.__marker"), "7");
    EXPECT_EQ(chrome_load_starts_, 0);
    EXPECT_EQ(std::count_if(chrome_messages_.begin(), chrome_messages_.end(),
                            [](const std::string& m) { return m.starts_with("nav:"); }),
              0);
    EXPECT_FALSE(server_.received("/pwned"));
  }

  // The window's place on the screen (no window manager: it stays put).
  struct Place {
    int x = 0;
    int y = 0;
    bool found = false;
  };
  Place window_on_screen() {
    Place place;
    run_loop_until(
        *real_.platform,
        [&] {
          auto position = e2e::window_position(real_.display->name(), "shell document test");
          if (position) place = Place{position->first, position->second, true};
          return place.found;
        },
        30s);
    return place;
  }

  static void handle_pending_events() {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  }

  int xdotool(const std::vector<std::string>& args) { return e2e::run_xdotool(real_.display->name(), args); }

  LoopbackHttpServer server_;
  std::unique_ptr<ShellProxy> proxy_;
  std::vector<std::string> chrome_messages_;
  std::vector<std::string> page_messages_;
  int chrome_load_starts_ = 0;
  bool page_loaded_ = false;
  // Last, so the views go before what their handlers write to.
  e2e::RealWebView real_;
  std::unique_ptr<WebView> chrome_;
};

TEST_F(ShellDocumentViews, ALinkDraggedOntoTheTabStripIsReportedNotLoaded) {
  const std::string hostile =
      "data:text/html,<script>window.ipc.postMessage('nav:" + server_.url("/pwned") + "')</script>";
  eval_in_chrome("window.__marker = 7");
  real_.view->load_html(page_with_link(hostile), server_.url("/page"));
  ASSERT_TRUE(run_loop_until(
      *real_.platform, [&] { return page_loaded_; }, 60s));
  const Place window = window_on_screen();
  ASSERT_TRUE(window.found) << "the window is not on the screen";

  // A real drag with the mouse: press on the link, move until the page says
  // the drag began, then over the tab strip and let go.
  const int x = window.x + 500;
  int y = window.y + kChromeHeight + 250;
  ASSERT_EQ(xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "mousedown", "1"}), 0);
  ASSERT_TRUE(run_loop_until(
      *real_.platform,
      [&] {
        y -= 4;
        xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
        handle_pending_events();
        return std::count(page_messages_.begin(), page_messages_.end(), "dragstart") > 0;
      },
      20s))
      << "the drag never started";
  for (int target = window.y + 15; y > target;) {
    y = std::max(target, y - 40);
    xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
    handle_pending_events();  // the drag follows the pointer
  }
  ASSERT_EQ(xdotool({"mouseup", "1"}), 0);

  // Either the drop is reported, or the chrome loaded the link and its
  // document asked for the attacker's address.
  const auto chrome_said = [&](const std::string& prefix) {
    return std::any_of(chrome_messages_.begin(), chrome_messages_.end(),
                       [&](const std::string& m) { return m.starts_with(prefix); });
  };
  run_loop_until(
      *real_.platform,
      [&] { return chrome_said("dropped:") || chrome_said("nav:") || chrome_load_starts_ > 0; }, 20s);
  EXPECT_TRUE(chrome_said("dropped:")) << "the drop was not reported";
  if (chrome_said("dropped:")) {
    EXPECT_EQ(chrome_messages_.back(), "dropped:" + hostile);
  }
  // Whatever the hostile document would have done had time to happen.
  run_loop_until(
      *real_.platform, [&] { return server_.received("/pwned") || chrome_said("nav:"); }, 2s);
  expect_chrome_intact();
}

TEST_F(ShellDocumentViews, NothingFromInsideLoadsAnotherDocumentOrReloads) {
  // What a drop, a stray link or a reload would do, asked for by script in
  // the chrome itself; then the reload keys.
  const std::string attacks[] = {
      "location.href = 'data:text/html,<script>window.ipc.postMessage(\"nav:" + server_.url("/pwned") +
          "\")</script>'",
      "location.href = '" + server_.url("/pwned") + "'",
      "location.reload()",
      "location.href = 'about:blank'",
      "var a = document.createElement('a'); a.href = '" + server_.url("/pwned") +
          "'; document.body.appendChild(a); a.click()",
  };
  eval_in_chrome("window.__marker = 7");
  for (const std::string& attack : attacks) {
    eval_in_chrome("setTimeout(function(){" + attack + "}, 0); true");
    run_loop_until(
        *real_.platform, [&] { return chrome_load_starts_ > 0 || server_.received("/pwned"); }, 2s);
    SCOPED_TRACE(attack);
    expect_chrome_intact();
  }

  const Place window = window_on_screen();
  ASSERT_TRUE(window.found);
  ASSERT_EQ(xdotool({"mousemove", "--sync", std::to_string(window.x + 400), std::to_string(window.y + 60),
                     "click", "1"}),
            0);
  for (const char* key : {"F5", "ctrl+r", "ctrl+shift+r", "BackSpace", "alt+Left"}) {
    ASSERT_EQ(xdotool({"key", key}), 0);
    run_loop_until(
        *real_.platform, [&] { return chrome_load_starts_ > 0; }, 1s);
    SCOPED_TRACE(key);
    expect_chrome_intact();
  }
}

// A shown popover under the window: the engine's context menu is one.
bool has_visible_popover(GtkWidget* widget) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_POPOVER(child) && gtk_widget_get_visible(child)) return true;
    if (has_visible_popover(child)) return true;
  }
  return false;
}

bool any_visible_popover() {
  GListModel* toplevels = gtk_window_get_toplevels();
  bool found = false;
  for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
    auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
    found = (GTK_IS_POPOVER(window) && gtk_widget_get_visible(window)) || has_visible_popover(window);
    g_object_unref(window);
  }
  return found;
}

TEST_F(ShellDocumentViews, RightClickShowsNoEngineMenuInTheChromeButDoesInAPage) {
  eval_in_chrome("window.__marker = 7");
  real_.view->load_html("<!doctype html><body style=\"height:100vh\">page", "https://page.test/");
  ASSERT_TRUE(run_loop_until(
      *real_.platform, [&] { return page_loaded_; }, 60s));
  const Place window = window_on_screen();
  ASSERT_TRUE(window.found);

  ASSERT_EQ(xdotool({"mousemove", "--sync", std::to_string(window.x + 700), std::to_string(window.y + 18),
                     "click", "3"}),
            0);
  EXPECT_FALSE(run_loop_until(*real_.platform, any_visible_popover, 3s)) << "a menu opened in the chrome";
  expect_chrome_intact();

  // The same click on a page does open the engine's menu: the check above
  // would have seen one.
  ASSERT_EQ(xdotool({"mousemove", "--sync", std::to_string(window.x + 500),
                     std::to_string(window.y + kChromeHeight + 200), "click", "3"}),
            0);
  EXPECT_TRUE(run_loop_until(*real_.platform, any_visible_popover, 10s)) << "no menu seen on the page either";
}

}  // namespace
}  // namespace velmorin
