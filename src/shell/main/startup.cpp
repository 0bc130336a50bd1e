#include "shell/main/startup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "base/thread.h"
#include "platform/platform.h"
#include "profile/prefs.h"
#include "profile/profile_dir.h"
#include "shell/account/account_link.h"
#include "shell/core/shell_state.h"
#include "shell/main/event_router.h"
#include "shell/main/feature_hooks.h"
#include "shell/main/startup_tabs.h"
#include "shell/main/webview_lock.h"
#include "shell/privacy/blocker_wiring.h"
#include "shell/session/session.h"
#include "shell/sync/sync_rounds.h"
#include "shell/window/windows.h"
#include "sync/sync_controller.h"

namespace velmorin {

namespace {

// When the first tab has not reported a load by then, the chrome loads anyway.
constexpr std::chrono::milliseconds kShellPagesLatest{1000};

}  // namespace

Result<AssembledShell> assemble_shell(Platform& platform, const LaunchOptions& options) {
  // TODO(single instance): hand the addresses to a running instance, or
  // become the instance and serve later hand-offs; until then every start
  // runs standalone.
  ShellProxy proxy(platform.loop().proxy());

  // TODO(application menu): the menu and its signin/signout items.

  const std::filesystem::path profile_dir = resolve_profile_dir();
  (void)ensure_profile_dir();  // later file operations report their own failures
  const std::filesystem::path engine_dir = profile_dir / "WebView2";
  WebEngineOptions engine_options;
  std::shared_ptr<void> held;
  if (auto lock = claim_webview_data(engine_dir)) {
    held = std::shared_ptr<WebViewDataLock>(std::move(*lock));
    engine_options.data_dir = (engine_dir / "data").string();
    engine_options.cache_dir = (engine_dir / "cache").string();
  } else {
    // Without the folder the engine keeps everything in memory: the window
    // works, and nothing of this run's browsing data lands on disk.
    std::fprintf(stderr, "%s; this window keeps cookies and site data in memory only, until it is closed\n",
                 lock.error().display().c_str());
  }

  auto storage = open_storage(profile_dir / "velmorin.db");
  if (!storage) {
    std::fprintf(stderr, "open storage db: %s\n", storage.error().display().c_str());
    std::exit(1);
  }

  Prefs prefs = load_prefs();
  engine_options.block_third_party_cookies = prefs.block_third_party_cookies;
  auto engine = platform.create_web_engine(engine_options);
  if (!engine) return std::unexpected(engine.error());

  auto window = build_main_window(platform, proxy, **engine, 1, false);
  if (!window) return std::unexpected(window.error());

  auto state = std::make_unique<ShellState>(std::move(*storage));
  state->platform = &platform;
  state->proxy = proxy;
  state->profile_dir = profile_dir;
  state->web_context = std::move(*engine);
  state->https_only = new_https_only_state(prefs.https_only);
  state->sync = open_sync_controller();
  state->prefs = std::move(prefs);
  state->window = std::move(*window);
  install_feature_hooks(*state);

  apply_shell_blocker_lists(*state);
  start_shell_blocker_list_update(*state);
  open_startup_tabs(*state, options.start_urls);
  if (state->window.tabs.empty()) {
    if (auto loaded = load_shell_pages(state->window, state->proxy, *state->web_context); !loaded)
      return std::unexpected(loaded.error());
  } else {
    platform.loop().post_after(kShellPagesLatest, [proxy = state->proxy, window = state->window.id] {
      proxy.post(user_event::ShellPagesDue{window});
    });
  }
  save_session_if_changed(*state);
  return AssembledShell{std::move(state), std::move(held)};
}

Result<int> browser_main(Platform& platform, const std::vector<std::string>& args) {
  const LaunchOptions options = parse_launch_options(args);
  auto assembled = assemble_shell(platform, options);
  if (!assembled) return std::unexpected(assembled.error());
  ShellState& state = *assembled->state;

  spawn_detached([channel = &platform.menu_events(), proxy = state.proxy] {
    run_menu_forwarder_thread(*channel, proxy);
  });
  spawn_detached([proxy = state.proxy] { restore_session_thread(proxy); });
  spawn_sync_ticker(state.proxy);

  state.proxy.set_handler([&state](UserEvent event) { route_user_event(state, std::move(event)); });
  const int exit_code =
      platform.loop().run([&state](const WindowEvent& event) { handle_window_event(state, event); });
  state.proxy.set_handler({});
  return exit_code;
}

void run_menu_forwarder_thread(MenuChannel& channel, ShellProxy proxy) {
  while (auto id = channel.wait_next()) {
    if (!proxy.post(user_event::MenuCommand{std::move(*id)})) return;
  }
}

}  // namespace velmorin
