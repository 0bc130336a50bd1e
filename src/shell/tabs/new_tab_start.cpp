#include "shell/tabs/new_tab_start.h"

#include <chrono>
#include <string>

#include "shell/core/shell_state.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"

namespace velmorin {
namespace {

// Long enough for a busy machine's chrome to draw; short enough that a new
// tab whose chrome never answers still gets its page soon.
constexpr std::chrono::milliseconds kHeldTabLimit{400};

user_event::ChromeMessage shown_message(std::uint32_t window_id, std::uint32_t tab_id) {
  return {"shown:" + std::to_string(tab_id), window_id};
}

}  // namespace

bool should_hold_new_tab(const ShellState& state) {
  const BrowserWindow& window = state.window;
  return state.platform && state.web_context && window.native_window && window.chrome &&
         window.chrome_ready && !window.tabs.empty();
}

void wait_for_chrome_to_draw(ShellState& state, std::uint32_t tab_id) {
  BrowserWindow& window = state.window;
  call_chrome_hook(state, "__afterDraw", tab_id);
  state.platform->loop().post_after(kHeldTabLimit, [proxy = state.proxy, window_id = window.id, tab_id] {
    proxy.post(shown_message(window_id, tab_id));
  });
}

void chrome_drew_held_tab(ShellState& state, std::uint32_t tab_id) {
  BrowserWindow& window = state.window;
  if (window.held_tab != tab_id || !window.native_window) return;
  window.native_window->after_next_frame(
      [proxy = state.proxy, window_id = window.id, tab_id] { proxy.post(shown_message(window_id, tab_id)); });
}

void start_held_tab(ShellState& state, std::uint32_t tab_id) {
  BrowserWindow& window = state.window;
  if (window.held_tab != tab_id) return;
  window.held_tab.reset();
  Tab* tab = find_tab(window.tabs, tab_id);
  if (tab && !tab->webview) tab->webview = build_tab_view(state, *tab, false);
  show_active_tab_view(window);
  if (!tab || !tab->webview) return;
  // An address typed meanwhile, or one of the browser's own pages, is loaded
  // by its caller. The keys stay where they are: a person may be typing an
  // address already.
  if (tab->url.empty()) show_about_page(state, tab_id, "about:newtab", PageFocus::Leave);
}

bool tab_views_held(const BrowserWindow& window) {
  return window.held_tab && find_tab(window.tabs, *window.held_tab) != nullptr;
}

void show_active_tab_view(BrowserWindow& window) {
  for (Tab& tab : window.tabs)
    if (tab.webview) tab.webview->set_visible(tab.id == window.active_tab);
}

}  // namespace velmorin
