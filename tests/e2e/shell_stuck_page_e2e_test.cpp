// A page stuck in a script holds up every load asked of its page process, a
// load of another site's too. An address the user types into its tab: the
// bar names it and the tab loads while it waits, and the tab ends the stuck
// process and loads the address within moments, not once the script ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "in_process_shell.h"
#include "platform/gtk/gtk_platform.h"
#include "screen_input.h"
#include "shell/core/document_on_screen.h"
#include "shell/core/shell_state.h"
#include "shell/main/event_router.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/window_layout.h"
#include "test_support/loopback_http_server.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 60s;
// Far longer than any wait of the test: the script ends earlier only when
// the test tells it to.
constexpr int kLoopMilliseconds = 240'000;
// The typed page comes within this, where the script would hold it for minutes.
constexpr auto kTypedPageWithin = 30s;

// A script's string value as JSON, for text that needs no escapes.
std::string json_text(const std::string& plain) {
  return "\"" + plain + "\"";
}

LoopbackHttpServer::Answer html(std::string body) {
  LoopbackHttpServer::Answer answer;
  answer.body = std::move(body);
  answer.headers = {{"Cache-Control", "no-store"}};
  return answer;
}

// Once loaded, the page runs a script that never yields, asking its server
// every 200 ms whether to go on (a synchronous request, so that the page
// process answers nothing else meanwhile).
std::string stuck_page() {
  return "<!doctype html><title>stuck</title><h1>stuck</h1><script>onload=function(){setTimeout(function(){"
         "var end=Date.now()+" +
         std::to_string(kLoopMilliseconds) +
         ",next=0,n=0;while(Date.now()<end){if(Date.now()<next)continue;next=Date.now()+200;"
         "var x=new XMLHttpRequest();x.open('GET','/go-on?'+(n++),false);x.send();"
         "if(x.responseText!=='on')break;}},0)}</script>";
}

class StuckPage : public e2e::InProcessShellTest {
 protected:
  void SetUp() override {
    stuck_site_.set_answer("/stuck", html(stuck_page()));
    stuck_site_.set_answer("/go-on", html("on"));
    other_site_.set_answer("/other", html("<!doctype html><title>other</title><h1>other</h1>"));
    other_site_.set_answer("/quiet", html("<!doctype html><title>quiet</title><h1>quiet</h1>"));
    ASSERT_TRUE(use_fresh_profile(home_.path()));
    ASSERT_NO_FATAL_FAILURE(start_shell());
    state().proxy.set_handler([this](UserEvent event) {
      if (const auto* request = std::get_if<user_event::TabRequestEvent>(&event.kind);
          request && std::holds_alternative<tab_request::PageUnresponsive>(request->request))
        unresponsive_.push_back(request->tab);
      route_user_event(state(), std::move(event));
    });
    ASSERT_NO_FATAL_FAILURE(lay_out_window());
    ASSERT_NO_FATAL_FAILURE(route_through_proxy(proxy_.url("/"), {"127.0.0.1", "127.0.0.2"}));
    ASSERT_NO_FATAL_FAILURE(wait_for_address_field());
  }
  void TearDown() override {
    // A page process still looping ends its script.
    stuck_site_.set_answer("/go-on", html("off"));
    InProcessShellTest::TearDown();
  }

  // With the window's own events, which carry the keyboard shortcuts.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = kWait) {
    return run_loop_until(*platform_, done, limit,
                          [this](const WindowEvent& event) { handle_window_event(state(), event); });
  }

  // A script's value in a view, as JSON; empty when it failed or gave no answer in time.
  std::string evaluate(WebView& view, const std::string& script, std::chrono::milliseconds limit = 10s) {
    auto answer = std::make_shared<std::optional<Result<std::string>>>();
    view.evaluate_script(script, ScriptWorld::Page,
                         [answer](Result<std::string> result) { *answer = std::move(result); });
    if (!run_until([&] { return answer->has_value(); }, limit) || !**answer) return {};
    return ***answer;
  }
  std::string heading(std::uint32_t id) {
    return evaluate(*tab(id)->webview,
                    "(function(){var h=document.querySelector('h1');return h?h.textContent:''})()");
  }
  std::string address_field() {
    return evaluate(*state().window.chrome, "document.getElementById('url').value");
  }

  // How often the scripts have asked their server whether to go on.
  int go_on_asks() const {
    int asks = 0;
    for (const std::string& target : stuck_site_.requests()) asks += target.starts_with("/go-on?");
    return asks;
  }

  // Types into the address bar as the user does: Ctrl+L, then the text key
  // by key, each once the field has the one before, then Enter.
  void type_address(const std::string& text) {
    ASSERT_EQ(e2e::run_xdotool(display_.name(), {"key", "--clearmodifiers", "ctrl+l"}), 0);
    ASSERT_TRUE(run_until([&] {
      return evaluate(*state().window.chrome, "document.activeElement===document.getElementById('url')") ==
             "true";
    })) << "the address field did not take the keys";
    std::string held;
    for (std::size_t typed = 1; typed <= text.size(); ++typed) {
      ASSERT_EQ(e2e::run_xdotool(display_.name(), {"type", text.substr(typed - 1, 1)}), 0);
      ASSERT_TRUE(
          run_until([&] { return (held = address_field()) == json_text(text.substr(0, typed)); }, 10s))
          << "the field holds " << held;
    }
    ASSERT_EQ(e2e::run_xdotool(display_.name(), {"key", "Return"}), 0);
  }


  std::vector<std::uint32_t> unresponsive_;  // the tabs whose page process the engine said stopped answering
  TempDir home_;
  LoopbackHttpServer stuck_site_{"127.0.0.1"};
  LoopbackHttpServer other_site_{"127.0.0.2"};
  LoopbackHttpServer proxy_;
};

// An address typed over the stuck page: another site's, the stuck site's
// own, or another site's after the page was given a click and a key. Each
// row is a test of its own: typed key by key on a busy machine, the three
// together could outlast a test's time.
struct TypedOverAStuckPage {
  const char* name;
  bool own_site = false;  // the stuck site's address, not the other site's
  const char* path;
  const char* heading;
  // The page was given a click and a key first, and the engine said it
  // stopped answering before the address was typed: it will not say so
  // again for the load.
  bool clicked_first = false;
  friend void PrintTo(const TypedOverAStuckPage& row, std::ostream* out) { *out << row.name; }
};

class StuckPageTypedOver : public StuckPage, public ::testing::WithParamInterface<TypedOverAStuckPage> {};

TEST_P(StuckPageTypedOver, ShowsAtOnceAndLoadsWithinMoments) {
  const TypedOverAStuckPage& row = GetParam();
  stuck_site_.set_answer("/same", html("<!doctype html><title>same</title><h1>same</h1>"));
  const std::uint32_t quiet = open_tab(other_site_.url("/quiet"));
  ASSERT_TRUE(
      run_until([&] { return tab(quiet)->url == other_site_.url("/quiet") && !tab(quiet)->loading; }));
  const std::string typed = row.own_site ? stuck_site_.url(row.path) : other_site_.url(row.path);
  const int asks = go_on_asks();
  const std::uint32_t id = open_tab(stuck_site_.url("/stuck"));
  ASSERT_TRUE(run_until([&] { return go_on_asks() > asks; })) << "the page's script never ran";
  ASSERT_EQ(state().window.active_tab, id);
  WebView* const view = tab(id)->webview.get();
  if (row.clicked_first) {
    ASSERT_NO_FATAL_FAILURE(click_middle_of_page(id));
    ASSERT_EQ(e2e::run_xdotool(display_.name(), {"key", "Down"}), 0);
    ASSERT_TRUE(run_until([&] { return std::ranges::count(unresponsive_, id) > 0; }))
        << "the engine never said the page stopped answering its key";
    EXPECT_FALSE(tab(id)->loading) << "a key of the user's is no load";
    EXPECT_EQ(tab(id)->url, stuck_site_.url("/stuck"));
  }

  ASSERT_NO_FATAL_FAILURE(type_address(typed));
  const auto entered = std::chrono::steady_clock::now();
  ASSERT_TRUE(run_until([&] { return tab(id)->url == typed; }, 10s)) << "the tab names " << tab(id)->url;
  EXPECT_EQ(address_field(), json_text(typed));

  // Until the typed page is in, on every turn of the loop: the tab (which
  // the bar and the spinner follow) names the typed address and loads.
  std::vector<std::string> lapses;
  const bool in = run_until(
      [&] {
        const Tab& t = *tab(id);
        if (t.webview->document_url() == typed) return !t.loading;
        if (t.url != typed || !t.loading)
          lapses.push_back(t.url + (t.loading ? " loading" : " not loading"));
        return false;
      },
      kTypedPageWithin);
  const auto took = std::chrono::steady_clock::now() - entered;
  EXPECT_TRUE(lapses.empty()) << "the tab named " << lapses.front() << " meanwhile";
  ASSERT_TRUE(in) << "the typed page did not come while the script ran; the tab names " << tab(id)->url;
  EXPECT_LT(took, kTypedPageWithin);

  // The typed page, in the same view, and nothing of the browser's own in its place.
  EXPECT_EQ(tab(id)->webview.get(), view);
  EXPECT_EQ(heading(id), json_text(row.heading));
  EXPECT_EQ(tab(id)->url, typed);
  EXPECT_FALSE(tab(id)->not_loaded);
  EXPECT_EQ(document_on_screen(*tab(id)).url, typed);
  EXPECT_EQ(address_field(), json_text(typed));
  // Another site's tab goes on as it was.
  EXPECT_EQ(heading(quiet), "\"quiet\"");
  EXPECT_EQ(tab(quiet)->url, other_site_.url("/quiet"));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StuckPageTypedOver,
    ::testing::Values(TypedOverAStuckPage{"AnotherSite", false, "/other", "other"},
                      TypedOverAStuckPage{"TheStuckPagesOwnSite", true, "/same", "same"},
                      TypedOverAStuckPage{"AnotherSiteAfterAKeyIntoThePage", false, "/other?after-a-key", "other",
                                          true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmorin
