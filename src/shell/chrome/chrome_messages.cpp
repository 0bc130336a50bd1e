#include "shell/chrome/chrome_messages.h"

#include "base/escape.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/frame_state.h"
#include "shell/chrome/message_parsing.h"
#include "shell/tabs/navigation.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/tabs.h"

namespace velmorin {

namespace {

ColorScheme scheme_for_theme(const std::string& theme) {
  if (theme == "dark") return ColorScheme::Dark;
  if (theme == "light") return ColorScheme::Light;
  return ColorScheme::System;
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
