// The shell's per-event work on a busy window: a page's title change routed
// to its tab and pushed to the chrome, and the tab list of 60 tabs as JSON.
// Titles change many times while pages load, so this runs often.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/fake/fake_platform.h"
#include "shell/window/chrome_updates.h"
#include "shell/main/event_router.h"
#include "shell/core/shell_state.h"
#include "shell/main/startup.h"
#include "shell/tabs/tabs.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

constexpr int kTabs = 60;

struct BusyShell {
  TempDir home;
  FakePlatform platform;
  AssembledShell assembled;

  BusyShell() {
    ::setenv("LOCALAPPDATA", home.path().c_str(), 1);
    std::vector<std::string> urls;
    for (int i = 0; i < kTabs; ++i) urls.push_back("https://site" + std::to_string(i) + ".example/page");
    auto made = assemble_shell(platform, LaunchOptions{urls, false});
    if (!made) std::abort();
    assembled = std::move(*made);
    ShellState& state = *assembled.state;
    state.proxy.set_handler([&state](UserEvent event) { route_user_event(state, std::move(event)); });
    platform.fake_loop().run([&state](const WindowEvent& event) { handle_window_event(state, event); });
  }
  ShellState& state() { return *assembled.state; }
  void forget_scripts() {
    for (FakeWebView* view : platform.webviews()) view->evaluated.clear();
  }
};

void BM_TitleChangeOfTheActiveTab(benchmark::State& run) {
  BusyShell shell;
  ShellState& state = shell.state();
  const std::uint32_t active = state.window.active_tab;
  std::uint64_t n = 0;
  for (auto _ : run) {
    state.proxy.post(user_event::TitleChanged{"Title " + std::to_string(++n), active});
    shell.platform.fake_loop().run_until_idle();
    if (n % 1024 == 0) shell.forget_scripts();
  }
}
BENCHMARK(BM_TitleChangeOfTheActiveTab);

void BM_TabListJson(benchmark::State& run) {
  BusyShell shell;
  for (auto _ : run) benchmark::DoNotOptimize(build_tab_list_json(shell.state().window.tabs));
}
BENCHMARK(BM_TabListJson);

}  // namespace
}  // namespace velmorin
