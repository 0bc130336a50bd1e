// What a tab and its window are called while the page on the real engine
// changes its title, in the whole shell under a virtual display, with pages
// from a loopback server.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "base/files.h"
#include "in_process_shell.h"
#include "pages/tab_titles.h"
#include "screen_input.h"
#include "shell/main/event_router.h"
#include "shell/window/chrome_updates.h"
#include "test_support/loopback_http_server.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

LoopbackHttpServer::Answer html(std::string body) {
  LoopbackHttpServer::Answer answer;
  answer.body = std::move(body);
  answer.headers = {{"Cache-Control", "no-store"}};
  return answer;
}

class TabTitles : public e2e::InProcessShellTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(use_fresh_profile(home_.path()));
    ASSERT_NO_FATAL_FAILURE(start_shell());
    // Each title the engine reports is noted once the shell has taken it.
    state().proxy.set_handler([this](UserEvent event) {
      const auto* title = std::get_if<user_event::TitleChanged>(&event.kind);
      const std::uint32_t tab_id = title ? title->tab : 0;
      const std::string text = title ? title->title : std::string();
      route_user_event(state(), std::move(event));
      if (title) reported_[tab_id].push_back(text);
    });
    server_.set_answer("/titled", html("<!doctype html><title>First Title</title>titled"));
    server_.set_answer("/untitled", html("<!doctype html>untitled"));
  }

  // The engine reported a title other than `title` for the tab after its
  // first `after` reports.
  bool reported_other_than(std::uint32_t id, const std::string& title, std::size_t after) {
    const std::vector<std::string>& seen = reported_[id];
    return std::any_of(seen.begin() + static_cast<std::ptrdiff_t>(std::min(after, seen.size())), seen.end(),
                       [&](const std::string& t) { return t != title; });
  }
  bool reported(std::uint32_t id, const std::string& title) {
    const std::vector<std::string>& seen = reported_[id];
    return std::find(seen.begin(), seen.end(), title) != seen.end();
  }

  std::map<std::uint32_t, std::vector<std::string>> reported_;
  TempDir home_;
  LoopbackHttpServer server_;
};

// A page that blanks its title keeps its last one in the tab and the
// window's title; a new document starts without one and is named by its
// address until it names itself.
TEST_F(TabTitles, ABlankTitleKeepsTheLastOneAndANewDocumentStartsWithout) {
  struct Case {
    const char* what;
    const char* script;  // run by the page
    const char* path;    // of the document shown after it
    std::string shown;   // the tab's title then
  };
  const std::string address = tab_title_for_url(server_.url("/untitled"));
  const Case cases[] = {
      {"an empty title", "document.title=''", "/titled", "First Title"},
      {"a title of white space", "document.title=' \\n\\t '", "/titled", "First Title"},
      {"the title about:blank", "document.title='about:blank'", "/titled", "First Title"},
      {"a new title", "document.title='Second Title'", "/titled", "Second Title"},
      {"a new untitled document", "location.href='/untitled'", "/untitled", address},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint32_t id = open_tab(server_.url("/titled"));
    ASSERT_TRUE(run_until([&] { return reported(id, "First Title") && !tab(id)->loading; }))
        << "the page never named itself";
    ASSERT_EQ(tab_display_title(*tab(id)), "First Title");
    const std::size_t before = reported_[id].size();
    tab(id)->webview->evaluate_script(c.script, ScriptWorld::Page, nullptr);
    const std::string url = server_.url(c.path);
    ASSERT_TRUE(run_until([&] {
      return reported_other_than(id, "First Title", before) && tab(id)->url == url && !tab(id)->loading;
    })) << "the engine reported no change";
    EXPECT_EQ(tab_display_title(*tab(id)), c.shown);
    // The window, whose active tab this is, says the same.
    const std::string window_title = window_title_for(c.shown, false);
    EXPECT_TRUE(
        run_until([&] { return e2e::window_position(display_.name(), window_title).has_value(); }, 10s))
        << "no window titled " << window_title;
  }
}

}  // namespace
}  // namespace velmorin
