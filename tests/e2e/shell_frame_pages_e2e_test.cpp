// The snap flyout and the console panel pages in a real webview: what their
// controls post, and that hostile page logs stay text in the panel.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "e2e/real_page_test.h"
#include "shell/core/assets.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/snap_layouts.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

class ShellPage : public e2e::RealPageTest {
 protected:
  // Opens the page and waits until it is ready: it posted `first_message`, or
  // (for a page that says nothing at load) its hook `ready_hook` exists, which
  // the empty document before it never has.
  void open(const std::string& html, Rect bounds, const std::string& first_message,
            const std::string& ready_hook = {}) {
    WebViewOptions options;
    options.bounds = bounds;
    options.html = html;
    ASSERT_NO_FATAL_FAILURE(open_page("shell page test", options));
    if (!first_message.empty()) {
      ASSERT_TRUE(wait_for_message(first_message)) << "the page never started";
    } else {
      const std::string probe = "typeof window." + ready_hook;
      ASSERT_TRUE(run_loop_until(
          *real_.platform, [&] { return eval(probe) == "\"function\""; }, 60s));
    }
  }
};

TEST_F(ShellPage, FlyoutZonesPostTheirLayoutsAndTheKeysMoveAmongThem) {
  open(snap_flyout_page_html("light", true, true, true), Rect{0, 0, 230, 154}, "win:snap-ready");
  EXPECT_EQ(eval("document.documentElement.dataset.theme"), "\"light\"");
  EXPECT_EQ(eval("document.activeElement.dataset.layout"), "\"max\"") << "opened from the keyboard";
  EXPECT_EQ(eval("document.querySelector('[data-layout=max]').getAttribute('aria-pressed')"), "\"true\"");
  EXPECT_EQ(eval("document.querySelectorAll('button[data-layout]:not(:disabled)').length"), "10");
  take_messages();

  const std::string key =
      "(k => document.activeElement.dispatchEvent(new KeyboardEvent('keydown', {key: k, bubbles: true})))";
  eval(key + "('ArrowLeft'), 1");  // wraps to the last zone
  EXPECT_EQ(eval("document.activeElement.dataset.layout"), "\"r3\"");
  eval(key + "('Home'), " + key + "('ArrowDown'), " + key + "('ArrowRight'), 1");
  EXPECT_EQ(eval("document.activeElement.dataset.layout"), "\"right\"");
  eval(key + "('Enter'), 1");
  eval("document.querySelector('[data-layout=c3]').click(), 1");
  eval(key + "('Escape'), 1");
  EXPECT_EQ(take_messages(), (std::vector<std::string>{"win:snap:right", "win:snap:c3", "win:snap-close"}));

  // The pointer over the flyout keeps it open; leaving the document lets go
  // after a grace period.
  eval("document.body.dispatchEvent(new PointerEvent('pointerover', {bubbles: true})), 1");
  eval(
      "document.body.dispatchEvent(new PointerEvent('pointerout', {bubbles: true, relatedTarget: null})), 1");
  ASSERT_TRUE(wait_for_message("win:snap-hover:fly:0"));
  EXPECT_EQ(take_messages(), (std::vector<std::string>{"win:snap-hover:fly:1", "win:snap-hover:fly:0"}));
}

TEST_F(ShellPage, ConsoleShowsHostileLogsAsTextAndPostsInput) {
  open(console_page_html(), Rect{0, 0, 1000, 260}, "", "__addEntry");
  const std::string hostile = "<img src=x onerror=\"window.ipc.postMessage('shell-eval:pwned')\"><b>bold</b>";
  eval(chrome_hook_script("__addEntry", "log", hostile) + "1");
  eval(chrome_hook_script("__addEntry", "net", "GET /a") + chrome_hook_script("__addEntry", "info", "fyi") +
       chrome_hook_script("__addEntry", "<i>kind</i>", "odd kind") +
       chrome_hook_script("__shellResult", false, "boom") + "1");

  const auto texts = [&](const char* view) {
    return eval("Array.from(document.querySelectorAll('#view-" + std::string(view) +
                " .entry')).map(e => e.querySelector('.badge').textContent + ' ' + "
                "e.querySelector('.text').textContent)"
                ".join('|')");
  };
  EXPECT_EQ(eval("document.querySelectorAll('img, b, i').length"), "0") << "a log became markup";
  EXPECT_EQ(
      texts("c"),
      "\"LOG " +
          std::string("<img src=x onerror=\\\"window.ipc.postMessage('shell-eval:pwned')\\\"><b>bold</b>") +
          "|NET GET /a|LOG fyi|LOG odd kind|\u2715 boom\"");
  EXPECT_EQ(
      texts("sh"),
      "\"LOG " +
          std::string("<img src=x onerror=\\\"window.ipc.postMessage('shell-eval:pwned')\\\"><b>bold</b>") +
          "|\u2715 boom\"");
  EXPECT_EQ(texts("w"), "\"NET GET /a\"");

  // Switching views; blank input posts nothing, real input is echoed and posted.
  eval("document.querySelector('[data-view=sh]').click(), 1");
  EXPECT_EQ(eval("document.getElementById('view-sh').hidden"), "false");
  EXPECT_EQ(eval("document.getElementById('view-c').hidden"), "true");
  const std::string enter =
      "(v => { var i = document.getElementById('code'); i.value = v; i.form.requestSubmit(); })";
  eval(enter + "('   '), 1");
  eval(enter + "('  1+1 '), 1");
  eval("document.getElementById('close').click(), 1");
  // The console says it is ready once, when its page has loaded.
  EXPECT_EQ(take_messages(), (std::vector<std::string>{"ready", "shell-eval:1+1", "key:devconsole"}));
  EXPECT_EQ(eval("document.getElementById('code').value"), "\"\"");
  EXPECT_EQ(eval("document.querySelectorAll('#view-sh .k-input').length"), "1");

  eval("document.getElementById('clear').click(), 1");
  EXPECT_EQ(eval("document.querySelectorAll('.entry').length"), "0");
}

}  // namespace
}  // namespace velmorin
