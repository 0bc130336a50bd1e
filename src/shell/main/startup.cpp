#include "shell/main/startup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "base/thread.h"
#include "platform/platform.h"
#include "privacy/engine_args.h"
#include "profile/prefs.h"
#include "profile/profile_dir.h"
#include "shell/account/account_link.h"
#include "shell/autofill/credential_key_store.h"
#include "shell/chrome/context_menus.h"
#include "shell/core/shell_state.h"
#include "shell/main/event_router.h"
#include "shell/main/feature_hooks.h"
#include "shell/main/startup_tabs.h"
#include "shell/main/sync_sign_in.h"
#include "shell/main/webview_lock.h"
#include "shell/privacy/blocker_wiring.h"
#include "shell/privacy/https_only_wiring.h"
#include "shell/session/instance_handoff.h"
#include "shell/session/session.h"
#include "shell/sync/sync_rounds.h"
#include "shell/window/windows.h"
#include "sync/sync_controller.h"

namespace velmorin {

Result<AssembledShell> assemble_shell(Platform& platform, const LaunchOptions& options) {
  return assemble_shell(platform, options, ShellProxy(platform.loop().proxy()));
}

Result<AssembledShell> assemble_shell(Platform& platform, const LaunchOptions& options,
                                      const ShellProxy& proxy) {
  const std::filesystem::path profile_dir = resolve_profile_dir();
  (void)ensure_profile_dir();  // later file operations report their own failures
  const std::filesystem::path engine_dir = profile_dir / "WebView2";
  WebEngineOptions engine_options;
  std::shared_ptr<void> held;
  bool held_elsewhere = false;
  if (auto lock = claim_webview_data(engine_dir)) {
    held = std::shared_ptr<WebViewDataLock>(std::move(*lock));
    engine_options.data_dir = (engine_dir / "data").string();
    engine_options.cache_dir = (engine_dir / "cache").string();
  } else {
    // Without the folder the engine keeps everything in memory: the window
    // works, and nothing of this run's browsing data lands on disk.
    std::fprintf(stderr, "%s; this window keeps cookies and site data in memory only, until it is closed\n",
                 lock.error().display().c_str());
    held_elsewhere = probe_webview_data_lock(engine_dir);
  }

  auto storage = open_storage(profile_dir / "velmorin.db");
  if (!storage) {
    std::fprintf(stderr, "open storage db: %s\n", storage.error().display().c_str());
    std::exit(1);
  }

  Prefs prefs = load_prefs();
  // Decided before the first webview; a process that shares the data folder
  // with a running one follows that one's cookie decision.
  engine_options.browser_args = webview_browser_args(profile_dir, held_elsewhere);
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
  state->lockwen = open_lockwen_bridge(platform, profile_dir);
  state->sync = open_sync_controller();
  connect_sync_to_sign_in(*state);
  state->prefs = std::move(prefs);
  state->window = std::move(*window);
  state->app_menu = platform.create_menu(app_menu_entries());
  install_feature_hooks(*state);
  apply_window_theme(*state);

  share_https_only_with_pages(*state);
  apply_shell_blocker_lists(*state);
  start_shell_blocker_list_update(*state);
  // The tabs' web processes start first: the chrome's own start holds the UI
  // thread for a moment, and the pages the user asked for come first. Right
  // behind them it still paints with the first page, not a second later.
  // One session save after all the start-up tabs, not one per tab opened.
  state->tables.restoring_session = true;
  open_startup_tabs(*state, options.start_urls);
  state->tables.restoring_session = false;
  if (auto loaded = load_every_window_shell_pages(*state); !loaded) return std::unexpected(loaded.error());
  save_session_if_changed(*state);
  return AssembledShell{std::move(state), std::move(held)};
}

Result<int> browser_main(Platform& platform, const std::vector<std::string>& args) {
  const LaunchOptions options = parse_launch_options(args);
  InstanceOutcome instance = instance_outcome::Standalone{};
  if (!options.new_instance) instance = connect_or_become_instance(resolve_profile_dir(), options.start_urls);
  if (std::holds_alternative<instance_outcome::HandedOff>(instance)) return 0;

  // Hand-offs and menu choices are taken from here on: what arrives while the
  // window and its tabs are built waits in the loop, in order.
  const ShellProxy proxy(platform.loop().proxy());
  if (auto* server = std::get_if<instance_outcome::Server>(&instance)) {
    // The thread's work must be copyable; the listener moves in once.
    auto listener = std::make_shared<LoopbackListener>(std::move(server->listener));
    spawn_detached([proxy, token = server->token, listener] {
      run_instance_listener_thread(proxy, token, std::move(*listener));
    });
  }
  spawn_detached([channel = &platform.menu_events(), proxy] { run_menu_forwarder_thread(*channel, proxy); });

  auto assembled = assemble_shell(platform, options, proxy);
  if (!assembled) return std::unexpected(assembled.error());
  ShellState& state = *assembled->state;
  if (auto* server = std::get_if<instance_outcome::Server>(&instance)) state.instance_token = server->token;

  start_worker([proxy = state.proxy] { restore_session_thread(proxy); });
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
