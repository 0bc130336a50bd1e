#include "shell/chrome_messages.h"

#include "base/escape.h"
#include "shell/chrome_updates.h"
#include "shell/frame_state.h"
#include "shell/message_parsing.h"
#include "shell/navigation.h"
#include "shell/shell_state.h"
#include "shell/tabs.h"

namespace velmorin {

namespace {

ColorScheme scheme_for_theme(const std::string& theme) {
  if (theme == "dark") return ColorScheme::Dark;
  if (theme == "light") return ColorScheme::Light;
  return ColorScheme::System;
}

// A link or file dropped on the chrome. The text is the address as dropped,
// its spelling kept; only its scheme is compared without regard to case.
void open_dropped_item(ShellState& state, const std::string& text) {
  std::string lower = text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower.starts_with("https://") || lower.starts_with("http://") || lower.starts_with("qev://")) {
    create_content_webview(state, text, false);
    return;
  }
  // TODO(dropped items): file: addresses to a fresh tab and other schemes to
  // the external-link handling, once those exist; until then they are ignored.
}

}  // namespace

void apply_theme(ShellState& state) {
  const ColorScheme scheme = scheme_for_theme(state.prefs.theme);
  BrowserWindow& window = state.window;
  if (window.native_window) window.native_window->set_color_scheme(scheme);
  eval_in_chrome(state, "window.__setTheme&&__setTheme(" + quote_js_string(state.prefs.theme) + ");");
  for (Tab& tab : window.tabs)
    if (tab.webview) tab.webview->set_color_scheme(scheme);
  // TODO(theme): shell-written pages that are showing take the theme script.
}

void handle_chrome_message(ShellState& state, const std::string& body) {
  if (body == "ready") {
    state.window.chrome_ready = true;
    apply_theme(state);
    refresh_chrome_state(state);
    return;
  }
  if (body.starts_with("win:")) {
    handle_window_message(state, body.substr(4));
    return;
  }
  if (body.starts_with("nav:")) {
    const std::uint32_t active = state.window.active_tab;
    navigate_tab(state, active, body.substr(4));
    if (Tab* tab = find_tab(state.window.tabs, active); tab && tab->webview) tab->webview->focus();
    return;
  }
  if (body.starts_with("dropped:")) {
    open_dropped_item(state, body.substr(8));
    return;
  }
  if (body.starts_with("tab-select:")) {
    if (auto id = parse_message_id(std::string_view(body).substr(11))) activate_tab(state, *id);
    return;
  }
  // TODO(chrome messages): the toolbar, tab, find, menu and window messages.
}

void handle_console_panel_message(ShellState&, const std::string&) {
  // TODO(console panel): the panel's messages.
}

}  // namespace velmorin
