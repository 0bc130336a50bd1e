#include "shell/tabs/tabs.h"

#include <algorithm>

#include "profile/file_access.h"
#include "shell/chrome/address_field_keys.h"
#include "shell/core/assets.h"
#include "shell/core/page_seal.h"
#include "shell/core/shell_state.h"
#include "shell/core/webview_handlers.h"
#include "shell/privacy/blocker_wiring.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/new_tab_start.h"
#include "shell/tabs/page_protections.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/fullscreen.h"
#include "shell/window/page_keyboard.h"
#include "shell/window/window_layout.h"

namespace velmorin {

namespace {

constexpr Color kDarkPage{0x07, 0x08, 0x0f, 255};
constexpr Color kLightPage{0xf6, 0xf7, 0xfb, 255};

}  // namespace

Tab* find_tab(std::vector<Tab>& tabs, std::uint32_t id) {
  auto it = std::find_if(tabs.begin(), tabs.end(), [id](const Tab& tab) { return tab.id == id; });
  return it == tabs.end() ? nullptr : &*it;
}

const Tab* find_tab(const std::vector<Tab>& tabs, std::uint32_t id) {
  auto it = std::find_if(tabs.begin(), tabs.end(), [id](const Tab& tab) { return tab.id == id; });
  return it == tabs.end() ? nullptr : &*it;
}

std::string build_content_init_script() {
  std::string script = "(function(){if(location.protocol==='file:'){\n";
  script += embedded_asset("content_file_guard.js");
  script += "\nreturn;}\n";
  for (const std::string& part : {std::string(embedded_asset("content_console_bridge.js")),
                                  std::string(embedded_asset("consent_page_bridge.js"))}) {
    if (part.empty()) continue;
    script += part;
    script += "\n";
  }
  script += "})();";
  return script;
}

std::string build_content_shell_script() {
  std::string script = window_edge_bridge_script();
  script += "\n";
  script += embedded_asset("content_site_info.js");
  script += "\n";
  script += embedded_asset("content_autofill.js");
  script += "\n";
  script += embedded_asset("content_find_end.js");
  script += "\n";
  script += build_privacy_receiver_script();
  script += kLeaveFullscreenReceiver;
  return script;
}

std::vector<UserScript> build_content_scripts() {
  return {UserScript{build_content_init_script(), ScriptWorld::Page, false},
          UserScript{build_content_shell_script(), ScriptWorld::Shell, false}};
}

std::unique_ptr<WebView> build_tab_view(ShellState& state, const Tab& tab, bool visible,
                                        std::string_view first_url) {
  BrowserWindow& window = state.window;
  if (!window.native_window || !state.web_context) return nullptr;
  WebViewOptions options;
  options.bounds = compute_window_layout(layout_input_of(window)).tab;
  options.private_mode = tab.is_private;
  options.url = first_url;
  options.visible = visible;
  options.background = kDarkPage;
  options.scripts = build_content_scripts();
  auto built = window.native_window->create_webview(
      *state.web_context, std::move(options),
      make_content_handlers(state.proxy, tab.id, state.https_only, tab.file_access));
  if (!built) return nullptr;
  // The engine hooks (fullscreen, permissions, audio, failed loads, new
  // windows) are part of the handlers the webview was built with.
  if (state.prefs.block_trackers || state.prefs.block_ads) attach_tracker_blocker(**built);
  return std::move(*built);
}

CreatedTab create_content_webview(ShellState& state, const std::optional<std::string>& url,
                                  bool force_private) {
  const std::uint32_t id = state.next_tab_id++;
  BrowserWindow& window = state.window;
  // One tab waits for the chrome at a time.
  if (window.held_tab) start_held_tab(state, *window.held_tab);
  const bool held = !url && should_hold_new_tab(state);

  Tab tab;
  tab.id = id;
  tab.is_private = force_private || window.is_private;
  tab.file_access = std::make_shared<FileAccess>();
  // A held tab's view is built once the chrome has drawn the tab: building
  // one holds the UI thread too.
  if (!held) {
    // Whatever an address turns out to be, the tab gets a document that
    // takes the shell's scripts and notes; the new-tab page is one itself.
    tab.webview = build_tab_view(state, tab, true, url ? "about:blank" : "");
    if (!tab.webview) return CreatedTab{false, id};
  }
  window.tabs.push_back(std::move(tab));
  if (held) window.held_tab = id;
  activate_tab(state, id);

  if (held)
    wait_for_chrome_to_draw(state, id);
  else if (url)
    navigate_tab(state, id, *url);
  else
    show_about_page(state, id, "about:newtab");
  return CreatedTab{true, id};
}

void open_tabs_for_urls(ShellState& state, const std::vector<std::string>& urls, std::size_t active) {
  for (const std::string& url : urls) create_content_webview(state, url, false);
  std::vector<Tab>& tabs = state.window.tabs;
  if (tabs.empty()) return;
  Tab& chosen = tabs[std::min(active, tabs.size() - 1)];
  const std::uint32_t id = chosen.id;
  activate_tab(state, id);
  Tab* tab = find_tab(state.window.tabs, id);
  // A new-tab page is there for an address to be typed.
  if (tab && tab->url == "about:newtab")
    give_keys_to_address_field(state);
  else if (tab && tab->webview)
    tab->webview->focus();
}

void activate_tab(ShellState& state, std::uint32_t tab_id) {
  BrowserWindow& window = state.window;
  if (!find_tab(window.tabs, tab_id)) return;
  // Only the shown tab may hold fullscreen: a page that has it lets go first.
  if (window.page_fullscreen_tab && *window.page_fullscreen_tab != tab_id) {
    const std::uint32_t holder = *window.page_fullscreen_tab;
    window.page_fullscreen_tab.reset();
    ask_page_to_leave_fullscreen(state, holder);
    apply_page_fullscreen(state);
  }
  // A status line belongs to the page it was shown over.
  if (window.active_tab != tab_id && window.native_window) window.native_window->hide_toast();
  // Keys typed for the page leaving the front are for whatever takes the keyboard now.
  if (window.active_tab != tab_id) tab_leaves_front(window, window.active_tab);
  window.active_tab = tab_id;
  if (!tab_views_held(window)) show_active_tab_view(window);
  layout_webviews(state);
  refresh_chrome_state(state);
}

std::string page_theme_name(const std::string& theme_setting) {
  if (theme_setting == "dark" || theme_setting == "light") return theme_setting;
  return "system";
}

std::string insert_page_theme(const std::string& html, const std::string& theme_setting) {
  static constexpr std::string_view start_tag = "<html lang=\"en\">";
  std::string page = html;
  const auto at = page.find(start_tag);
  if (at == std::string::npos) return page;
  page.replace(at, start_tag.size(),
               "<html lang=\"en\" data-theme=\"" + page_theme_name(theme_setting) + "\">");
  return page;
}

namespace {

// Loads the tab's shell page as a fresh document, sealed with a fresh secret:
// a document written earlier speaks for the tab no more.
void load_sealed_shell_page(ShellState& state, Tab& tab) {
  tab.shell_page_secret = make_shell_page_secret();
  tab.ready = false;
  tab.shell_page_pending = true;
  if (!tab.webview) return;
  tab.webview->set_background(state.prefs.theme == "light" ? kLightPage : kDarkPage);
  // Loaded as a document of its own, not written into the current one: the
  // engine then keeps the tab's page process for the site loaded next
  // instead of starting another, and nothing the last document set survives.
  tab.webview->load_html(
      seal_shell_page(insert_page_theme(tab.shell_page_html, state.prefs.theme), tab.shell_page_secret),
      "about:blank");
}

}  // namespace

void write_internal_page(ShellState& state, std::uint32_t tab_id, const std::string& html) {
  // A new tab still waiting for the chrome gets its view now.
  start_held_tab(state, tab_id);
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab) return;
  tab->shell_page_html = html;
  // Scripts queued for the page this one replaces would reach the wrong document.
  tab->pending_scripts.clear();
  load_sealed_shell_page(state, *tab);
}

void write_internal_page_again(ShellState& state, std::uint32_t tab_id) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  // What was queued is this page's: it stays.
  if (tab && !tab->shell_page_html.empty()) load_sealed_shell_page(state, *tab);
}

}  // namespace velmorin
