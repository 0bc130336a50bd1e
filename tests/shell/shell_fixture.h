#pragma once
// A shell started on the fake platform with a fresh profile folder: tests post
// events, run the loop and read what the shell did to the fake windows and
// webviews.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "shell/core/shell_state.h"
#include "shell/main/event_router.h"
#include "shell/main/startup.h"
#include "shell/window/windows.h"
#include "test_support/held_workers.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace velmorin {

// Waits for a condition that another thread brings about, at most 60 s.
// Workers and test peers answer within this on a machine busy with other test
// programs; a passing test waits only as long as the answer takes.
inline bool wait_for_condition(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class ShellTest : public ::testing::Test {
 protected:
  std::filesystem::path profile_dir() const { return home_.path() / "Velmorin"; }

  // Start-up with these command-line addresses, then the loop installed and
  // run until idle (the fake loop returns when nothing is waiting). By
  // default the first tab is the new-tab page: a start without addresses
  // looks up the product's answers site on a worker thread, whose answer
  // would come at no fixed point of a test (start_without_addresses).
  void start(std::vector<std::string> start_urls = {"about:newtab"}) { assemble(std::move(start_urls)); }
  void start_without_addresses() { assemble({}); }

  // Start-up as far as the event loop.
  void assemble(std::vector<std::string> start_urls = {}) {
    LaunchOptions options;
    options.start_urls = std::move(start_urls);
    auto assembled = assemble_shell(platform_, options);
    ASSERT_TRUE(assembled) << assembled.error().display();
    shell_ = std::move(*assembled);
    ShellState& state = *shell_.state;
    state.proxy.set_handler([&state](UserEvent event) { route_user_event(state, std::move(event)); });
    platform_.fake_loop().run([&state](const WindowEvent& event) { handle_window_event(state, event); });
  }

  ShellState& state() { return *shell_.state; }
  void run() { platform_.fake_loop().run_until_idle(); }
  // Lets a display frame pass: what pages changed meanwhile reaches the chrome.
  void pass_a_frame() { platform_.fake_loop().advance(std::chrono::milliseconds(17)); }
  // Lets every background job started so far answer, then runs the loop.
  void run_workers() {
    workers_.run_all();
    run();
  }
  void post(UserEvent event) {
    state().proxy.post(std::move(event));
    run();
  }

  // The tab's main frame commits a document, as the engine reports it for
  // the load the shell started last (or one the page started).
  void commit(std::uint32_t tab_id, const std::string& url) {
    const Tab* tab = find_tab(state().window.tabs, tab_id);
    const std::uint64_t generation = tab && tab->webview ? tab->webview->load_generation() : 0;
    post(user_event::NavigationCommitted{url, tab_id, generation});
  }

  FakeWebView& view_of(const std::unique_ptr<WebView>& view) { return static_cast<FakeWebView&>(*view); }
  FakeWindow& native_of(const BrowserWindow& window) {
    return static_cast<FakeWindow&>(*window.native_window);
  }
  FakeWebView& chrome() { return view_of(state().window.chrome); }
  FakeWebView& tab_view(std::uint32_t id) {
    Tab* tab = find_tab(state().window.tabs, id);
    // A reference cannot be empty: end the test with a failure, not a crash.
    if (tab == nullptr) throw std::logic_error("no tab " + std::to_string(id) + " in the current window");
    return view_of(tab->webview);
  }

  // The last of the shell's own pages loaded into the tab, as loaded; empty
  // when there is none.
  std::string shell_page(std::uint32_t id) {
    const auto& loaded = tab_view(id).loaded_html;
    return loaded.empty() ? std::string() : loaded.back().first;
  }

  // How often data went to the tab's shell-world script on a channel,
  // delivered or waiting for its page.
  int deliveries_on(std::uint32_t tab_id, std::string_view channel) {
    int count = 0;
    for (const auto& delivery : tab_view(tab_id).deliveries) count += delivery.first == channel;
    for (const auto& data : find_tab(state().window.tabs, tab_id)->pending_shell_data)
      count += data.channel == channel;
    return count;
  }

  // Toasts the window has shown, then those waiting for the tab's page.
  std::vector<std::string> toasts(std::uint32_t tab_id) {
    std::vector<std::string> texts = native_of(state().window).toasts;
    const auto& waiting = find_tab(state().window.tabs, tab_id)->pending_toasts;
    texts.insert(texts.end(), waiting.begin(), waiting.end());
    return texts;
  }

  // Chrome scripts run since the last call.
  std::vector<std::string> take_chrome_scripts() {
    std::vector<std::string> scripts;
    for (const auto& e : chrome().evaluated) scripts.push_back(e.script);
    chrome().evaluated.clear();
    return scripts;
  }

  // A window that another event made, found by shell id anywhere.
  BrowserWindow* window_with_id(std::uint32_t id) {
    if (state().window.id == id) return &state().window;
    for (BrowserWindow& window : state().windows)
      if (window.id == id) return &window;
    return nullptr;
  }

  TempDir home_;
  ScopedEnv local_app_data_{"LOCALAPPDATA", home_.path().c_str()};
  // A start without addresses opens the product's answers site: its lookup
  // stays on this machine, where nothing listens.
  ScopedEnv qev_registry_{"VELMORIN_QEV_REGISTRY_ADDRESS", "127.0.0.1"};
  // The start-up list download stays off: it would reach the real list host
  // and write its audit line whenever its worker happened to end.
  ScopedEnv list_source_{"VELMORIN_LIST_SOURCE", "off"};
  // Lookups and requests answer only when a test runs them (run_workers):
  // never before or after a check by chance.
  HeldWorkers workers_;
  FakePlatform platform_;
  AssembledShell shell_;
};

}  // namespace velmorin
