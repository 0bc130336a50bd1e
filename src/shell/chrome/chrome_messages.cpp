#include "shell/chrome/chrome_messages.h"

#include "base/overloaded.h"
#include "base/unicode.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/frame_state.h"
#include "shell/window/windows.h"

namespace velmorin {

namespace {

// A link or file dropped on the chrome. The text is the address as dropped,
// its spelling kept; only its scheme is compared without regard to case.
void open_dropped_item(ShellState& state, const std::string& text) {
  const std::string lower = ascii_lower(text);
  if (lower.starts_with("https://") || lower.starts_with("http://") || lower.starts_with("qev://")) {
    create_content_webview(state, text, false);
    return;
  }
  // TODO(dropped items): file: addresses to a fresh tab and other schemes to
  // the external-link handling, once those exist; until then they are ignored.
}

}  // namespace

void apply_theme(ShellState& state) {
  apply_window_theme(state);
  // The theme is the chrome's and the shell's own pages'; web pages are left alone.
  call_chrome_hook(state, "__setTheme", chrome_theme_name(state));
  // TODO(theme): shell-written pages that are showing take the theme script.
}

void act_on_chrome_message(ShellState& state, ChromeMessage message) {
  using namespace chrome_message;
  std::visit(Overloaded{
                 [&](Ready&) {
                   state.window.chrome_ready = true;
                   apply_theme(state);
                   refresh_chrome_state(state);
                 },
                 [&](WindowMessage& m) { handle_window_message(state, m.rest); },
                 [&](Navigate& m) {
                   const std::uint32_t active = state.window.active_tab;
                   navigate_tab(state, active, m.text);
                   if (Tab* tab = find_tab(state.window.tabs, active); tab && tab->webview)
                     tab->webview->focus();
                 },
                 [&](SelectTab& m) { activate_tab(state, m.tab); },
                 [&](Dropped& m) { open_dropped_item(state, m.address); },
             },
             message);
}

void handle_chrome_message(ShellState& state, const std::string& body) {
  if (auto message = parse_chrome_message(body)) act_on_chrome_message(state, std::move(*message));
}

void handle_console_panel_message(ShellState&, const std::string&) {
  // TODO(console panel): the panel's messages.
}

}  // namespace velmorin
