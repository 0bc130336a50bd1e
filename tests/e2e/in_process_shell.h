#pragma once
// The real shell assembled inside the test process, on a virtual display of
// its own: the tests that drive it with real clicks and keys and also look
// into its state and the engine's network session start it from here.

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "screen_input.h"
#include "shell/core/shell_state.h"
#include "shell/main/startup.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/window_layout.h"
#include "virtual_display.h"

namespace velmorin::e2e {

class InProcessShellTest : public ::testing::Test {
 protected:
  // Starts the display, the platform with the suites' software rendering and
  // the shell, whose events go to the event router. `before_assembly` runs
  // once the platform exists, before the shell reads the profile.
  void start_shell(const std::function<void()>& before_assembly = {});
  // The profile the shell starts from is a fresh one in `home`, its folder
  // `home`/Velmorin: no question on closing, no HTTPS-only mode, and block
  // lists fetched from `list_source` ("off": never). False when it could not
  // be written.
  [[nodiscard]] static bool use_fresh_profile(const std::filesystem::path& home,
                                              const std::string& list_source = "off");
  // GTK cannot be shut down within the process: the shell and its windows
  // stay until the process ends.
  void TearDown() override;

  ShellState& state() { return *shell_.state; }
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(60));
  // What a script evaluated in the view's world returns, as JSON; empty when
  // it failed or gave no answer within ten seconds.
  std::string evaluate(WebView& view, ScriptWorld world, const std::string& script);
  // The window's own events reach the shell only through the loop's full run,
  // which a test in the process cannot leave again: once the window has its
  // size, it is handed to the shell as that run would, so that the chrome and
  // the page sit where they are drawn and clicked.
  void lay_out_window();
  // Waits until the chrome page is drawn and its address field has taken the
  // keys the new window kept for it, as it does once: a test that clicks or
  // types into a page before then has the focus taken from it.
  void wait_for_address_field();

  // A new content tab in the current window, sent to `url`; its id.
  std::uint32_t open_tab(const std::string& url);
  // The tab of the current window with this id, or null once it has closed.
  Tab* tab(std::uint32_t id);
  // A real click in the middle of the tab's page. Defined here, not in the
  // .cpp, so that only the programs that click need the screen's helpers.
  void click_middle_of_page(std::uint32_t id) {
    // The window takes the page's title a moment after the page has it.
    std::optional<std::pair<int, int>> window;
    ASSERT_TRUE(run_until(
        [&] {
          window = window_position(display_.name(), window_title_for(tab_display_title(*tab(id)), false));
          return window.has_value();
        },
        std::chrono::seconds(10)))
        << "no browser window on the display";
    const Rect area = compute_window_layout(layout_input_of(state().window)).tab;
    ASSERT_EQ(click_at(display_.name(), window->first + int(area.x + area.width / 2),
                       window->second + int(area.y + area.height / 2)),
              0);
  }

  // The engine's network session of the profile (not the private one).
  WebKitNetworkSession* profile_session();
  // Every request of the profile's pages goes through the proxy at `proxy_url`,
  // except those to the `direct` hosts.
  void route_through_proxy(const std::string& proxy_url, const std::vector<std::string>& direct = {});
  // The engine trusts the certificate in `certificate_file` for these hosts and no others.
  void trust_certificate_for(const std::filesystem::path& certificate_file,
                             const std::vector<std::string>& hosts);

  VirtualDisplay display_;
  std::unique_ptr<Platform> platform_;
  AssembledShell shell_;
};

}  // namespace velmorin::e2e
