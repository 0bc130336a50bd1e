#pragma once
// The browser's whole user-interface state: one record on the UI thread,
// built by start-up, handed by reference to every handler, touched by no other
// thread. Worker threads get copies of what they need and answer with a
// UserEvent through `proxy`.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pages/downloads_page.h"
#include "passwords/autofill_state.h"
#include "passwords/lockwen_bridge.h"
#include "platform/menu.h"
#include "platform/platform.h"
#include "platform/web_engine.h"
#include "privacy/https_only.h"
#include "profile/prefs.h"
#include "shell/core/browser_window.h"
#include "shell/core/default_browser_check.h"
#include "shell/core/feature_hooks.h"
#include "shell/core/side_tables.h"
#include "shell/core/user_event.h"
#include "storage/storage.h"
#include "sync/sync_controller.h"

namespace velmorin {

// Members are destroyed in reverse order: the store closes first, then the
// windows go (and with them every webview) before the web engine they were
// built on.
struct ShellState {
  explicit ShellState(Storage opened_storage) : storage(std::move(opened_storage)) {}

  // The toolkit the shell runs on (owned by the caller of browser_main); it
  // outlives the state.
  Platform* platform = nullptr;
  ShellProxy proxy;
  AutofillState autofill;
  std::shared_ptr<LockwenBridge> lockwen;  // shared with the password manager threads
  std::filesystem::path profile_dir;
  std::shared_ptr<WebEngine> web_context;
  Prefs prefs;
  std::shared_ptr<HttpsOnlyState> https_only;
  std::unique_ptr<Menu> app_menu;
  SyncController sync;
  std::optional<AccountState> account;
  std::vector<DownloadEntry> downloads;
  DefaultBrowserCheck default_browser;
  std::vector<std::string> closed_tabs;  // at most 25, newest last
  std::optional<std::string> instance_token;
  std::optional<std::uint32_t> sign_in_tab;
  FeatureHooks hooks;
  // Set once the browser has begun to quit: from then on no event is handled.
  bool quitting = false;
  // UI-thread side tables (closed window, permission queue, session text, menus).
  ShellSideTables tables;
  // The other windows, then the current one: the window the event being
  // handled belongs to.
  std::vector<BrowserWindow> windows;
  BrowserWindow window;
  Storage storage;
  std::uint64_t nav_serial = 0;
  std::uint32_t next_window_id = 2;
  std::uint32_t focused_window_id = 1;
  std::uint32_t next_tab_id = 1;
};

}  // namespace velmorin
