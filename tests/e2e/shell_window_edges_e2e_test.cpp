// The frameless window's resize bands in the real shell: real presses on the
// outer pixels of a web page start a resize while the window has its edges,
// and reach the page when it has none there (full screen, or the bottom edge
// above the open console). A maximised window cannot be had without a window
// manager; it takes the same edge state as full screen (window_frame_test).

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "in_process_shell.h"
#include "platform/gtk/gtk_platform.h"
#include "screen_input.h"
#include "shell/chrome/commands.h"
#include "shell/main/event_router.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/tabs.h"
#include "shell/window/window_layout.h"
#include "test_support/loopback_http_server.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

// Every press the page itself sees goes into its title: L on the left band,
// B on the bottom band, M anywhere else.
constexpr char kPressLog[] = R"(<!doctype html><html><head><title>log:</title></head>
<body style="margin:0;height:100vh"><script>
addEventListener('pointerdown', function (e) {
  var kind = e.clientX < 5 ? 'L' : (e.clientY >= innerHeight - 5 ? 'B' : 'M');
  document.title = document.title + kind;
});
</script></body></html>)";

class WindowEdges : public e2e::InProcessShellTest {
 protected:
  void SetUp() override {
    server_.set_answer("/log", {.body = kPressLog});
    ASSERT_TRUE(use_fresh_profile(home_.path()));
    ::setenv("VELMORIN_NO_KEYSTORE", "1", 1);
    ASSERT_NO_FATAL_FAILURE(start_shell());
    state().proxy.set_handler([this](UserEvent event) {
      if (const auto* message = std::get_if<user_event::PageMessage>(&event.kind);
          message && message->body.starts_with("win:resize:"))
        resize_requests_.push_back(message->body);
      route_user_event(state(), std::move(event));
    });
    ASSERT_NO_FATAL_FAILURE(lay_out_window());
    const std::uint32_t id = state().window.active_tab;
    navigate_tab(state(), id, server_.url("/log"));
    ASSERT_TRUE(run_until([&] {
      const Tab* tab = find_tab(state().window.tabs, id);
      return tab && tab->ready && !tab->loading && tab->title && tab->title->starts_with("log:");
    })) << "the page never loaded";
  }

  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
    return run_loop_until(*platform_, done, limit,
                          [this](const WindowEvent& event) { handle_window_event(state(), event); });
  }

  std::string press_log() {
    const Tab* tab = find_tab(state().window.tabs, state().window.active_tab);
    return tab && tab->title ? tab->title->substr(4) : std::string();
  }

  // A point of the active tab's page on the screen, `from_right`/`from_bottom`
  // counted from the page's far edges when negative.
  std::pair<int, int> page_point(int x, int y) {
    const auto window = e2e::window_position_by_title_end(display_.name(), "Velmorin");
    EXPECT_TRUE(window);
    const Rect tab = compute_window_layout(layout_input_of(state().window)).tab;
    const int px = x < 0 ? static_cast<int>(tab.width) + x : x;
    const int py = y < 0 ? static_cast<int>(tab.height) + y : y;
    return {window->first + static_cast<int>(tab.x) + px, window->second + static_cast<int>(tab.y) + py};
  }

  void xdotool(const std::vector<std::string>& args) {
    ASSERT_EQ(e2e::run_xdotool(display_.name(), args), 0);
  }

  // Presses on the left band, the bottom band and the middle of the page, in
  // that order; gives what the page saw of them, none when it saw nothing.
  std::optional<std::string> press_bands_then_middle() {
    const std::string before = press_log();
    const int middle_x = 400, middle_y = 300;
    const std::pair<int, int> presses[] = {page_point(2, middle_y), page_point(middle_x, -2),
                                           page_point(middle_x, middle_y)};
    for (const auto& [x, y] : presses) {
      if (e2e::run_xdotool(display_.name(), {"mousemove", "--sync", std::to_string(x), std::to_string(y),
                                             "click", "1"}) != 0)
        return std::nullopt;
      run_until([] { return false; }, 50ms);
    }
    // The middle press always reaches the page, after the others.
    if (!run_until([&] { return press_log().size() > before.size() && press_log().ends_with("M"); }, 20s))
      return std::nullopt;
    return press_log().substr(before.size());
  }

  // The window's new state reaches the page's bands a moment after the
  // shell changed it: presses are tried again until the page sees `expected`.
  bool presses_reach_the_page_as(const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::optional<std::string> seen;
    while (std::chrono::steady_clock::now() < deadline) {
      seen = press_bands_then_middle();
      if (seen == expected) return true;
    }
    ADD_FAILURE() << "the page saw " << seen.value_or("<nothing>") << ", not " << expected;
    return false;
  }

  LoopbackHttpServer server_;
  TempDir home_;
  std::vector<std::string> resize_requests_;
};

TEST_F(WindowEdges, PressesAtTheEdgeResizeTheWindowOrReachThePageByTheWindowsState) {
  // A window with its edges: the bands take the presses, the page sees none.
  EXPECT_EQ(press_bands_then_middle(), "M");
  // A press dragged from the left band asks for the resize.
  const auto [edge_x, edge_y] = page_point(2, 300);
  xdotool({"mousemove", "--sync", std::to_string(edge_x), std::to_string(edge_y), "mousedown", "1"});
  for (int step = 1; step <= 3 && resize_requests_.empty(); ++step) {
    xdotool({"mousemove", "--sync", std::to_string(edge_x + 3 * step), std::to_string(edge_y)});
    run_until([&] { return !resize_requests_.empty(); }, 2s);
  }
  xdotool({"mouseup", "1"});
  ASSERT_FALSE(resize_requests_.empty()) << "no resize started";
  EXPECT_EQ(resize_requests_.front(), "win:resize:w");
  run_until([] { return false; }, 300ms);

  // The console open below the page: the page's bottom edge is no window edge.
  run_command(state(), "devconsole");
  ASSERT_TRUE(state().window.console_open);
  EXPECT_TRUE(presses_reach_the_page_as("BM"));
  run_command(state(), "devconsole");

  // Full screen: no edge is a window edge.
  run_command(state(), "fullscreen");
  ASSERT_TRUE(state().window.fullscreen);
  EXPECT_TRUE(presses_reach_the_page_as("LBM"));

  // Back from full screen the bands take the presses again.
  run_command(state(), "fullscreen");
  EXPECT_TRUE(presses_reach_the_page_as("M"));
}

}  // namespace
}  // namespace velmorin
