/*
 * Builds browser windows with their chrome and console webviews, and keeps track of which window
 * is current. The current window lives in state.window and the others in state.windows; making
 * another one current swaps the two slots, so the functions here that take ShellState act on
 * whichever window sits in state.window. A window starts with an empty chrome view from
 * build_main_window, and load_shell_pages later gives it the chrome page and the console panel.
 * Closing a window hands its tab addresses to the reopen lists before its views are destroyed.
 */
#include "shell/window/windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/trace.h"
#include "platform/platform.h"
#include "shell/chrome/address_field_keys.h"
#include "shell/core/assets.h"
#include "shell/core/list_helpers.h"
#include "shell/core/shell_state.h"
#include "shell/core/side_tables.h"
#include "shell/core/webview_handlers.h"
#include "shell/privacy/blocker_wiring.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/window_key_shortcuts.h"
#include "shell/window/window_layout.h"

namespace velmorin {

namespace {

constexpr std::size_t kMaxClosedTabs = 25;

}  // namespace

std::string initial_window_title(bool private_window) {
  return private_window ? "Private \u2014 Velmorin" : "Velmorin";
}

namespace {

// The chrome page's title bar in each look (chrome.css --strip): what the
// window and the chrome's band show before the chrome page has painted.
constexpr Color kChromeStripDark{0x0a, 0x0c, 0x17, 255};
constexpr Color kChromeStripLight{0xe9, 0xeb, 0xf3, 255};

// Any other text, an empty or unknown one included, leaves the choice to the system.
ColorScheme scheme_for_theme(const std::string& theme) {
  if (theme == "dark") return ColorScheme::Dark;
  if (theme == "light") return ColorScheme::Light;
  return ColorScheme::System;
}

// The shell's own pages get the window-edge bands in the shell's script
// world, as content pages do. The chrome holds the window's top edge, every
// other view its bottom edge.
std::vector<UserScript> shell_page_scripts(bool holds_top_edge) {
  // The side is assigned ahead of the bridge script in the same source text, so it is already set
  // when the bridge runs.
  std::string edges = holds_top_edge ? "window.__qevEdgeSide='top';\n" : "";
  edges += window_edge_bridge_script();
  return {UserScript{std::move(edges), ScriptWorld::Shell, false}};
}

}  // namespace

// A native window that cannot be created ends the process, while a chrome view that cannot be
// created comes back as an error and the half-built window is destroyed on return.
Result<BrowserWindow> build_main_window(Platform& platform, const ShellProxy& proxy, WebEngine& web_context,
                                        std::uint32_t id, bool private_window) {
  WindowOptions options;
  options.title = initial_window_title(private_window);
  options.inner_size = Size{1280, 840};
  options.min_size = Size{520, 360};
  options.decorated = false;
  options.capture_key = capture_of_window_key;
  auto native = platform.create_window(options);
  if (!native) {
    std::fprintf(stderr, "failed to build window: %s\n", native.error().display().c_str());
    std::abort();
  }

  BrowserWindow window;
  window.native_window = std::move(*native);
  window.id = id;
  window.is_private = private_window;
  const Size physical = window.native_window->inner_size_physical();
  // Layout works in logical pixels, so the physical size is divided by the scale: 2560 × 1680 at
  // scale 2 gives 1280 × 840. A scale of zero or less counts as 1, which keeps the division valid.
  const double scale = window.native_window->scale_factor() > 0 ? window.native_window->scale_factor() : 1.0;
  window.width = physical.width / scale;
  window.height = physical.height / scale;
  // The find bar, fullscreen and console flags keep their false defaults, as a new window has none
  // of them on.
  const WindowLayout layout = compute_window_layout(WindowLayoutInput{window.width, window.height});

  WebViewOptions chrome_options;
  chrome_options.bounds = layout.chrome;
  chrome_options.scripts = shell_page_scripts(true);
  chrome_options.url.clear();                    // its page comes with load_shell_pages
  chrome_options.background = kChromeStripDark;  // until apply_window_theme
  chrome_options.shell_document = true;
  // The handlers get the window's id rather than its address: the BrowserWindow is moved out on
  // return and later swapped between slots, so its address does not identify it.
  auto chrome = window.native_window->create_webview(web_context, std::move(chrome_options),
                                                     make_chrome_handlers(proxy, id));
  if (!chrome) return std::unexpected(chrome.error());
  window.chrome = std::move(*chrome);
  return window;
}

void apply_window_theme(ShellState& state) {
  BrowserWindow& window = state.window;
  if (!window.native_window) return;
  window.native_window->set_color_scheme(scheme_for_theme(state.prefs.theme));
  // The strip follows what the window reports, not the theme text, because the text alone does not
  // settle dark or light when the system decides. The scheme is set first so that the question is
  // asked under the new setting.
  const Color strip = window.native_window->uses_dark_colors() ? kChromeStripDark : kChromeStripLight;
  window.native_window->set_background(strip);
  if (window.chrome) window.chrome->set_background(strip);
}

Status load_shell_pages(ShellState& state) {
  BrowserWindow& window = state.window;
  // Without a web context the flag stays false, so a later call can still do the loading.
  if (window.shell_pages_loaded || !state.web_context) return ok();
  // Set before the work starts: a second call neither reloads the chrome page nor tries a failed
  // console again.
  window.shell_pages_loaded = true;
  const ShellProxy& proxy = state.proxy;
  WebEngine& web_context = *state.web_context;
  window.chrome->load_html(chrome_page_html(chrome_first_state_script(state)), kShellDocumentAddress);

  WebViewOptions console_options;
  // The panel takes the bottom 260: y is 580 in a window 840 high. In one 200 high, y stops at 0
  // instead of going to -60.
  console_options.bounds =
      Rect{0, std::max(window.height - kConsoleHeight, 0.0), window.width, kConsoleHeight};
  console_options.scripts = shell_page_scripts(false);
  console_options.html = console_page_html();
  console_options.html_base_url = kShellDocumentAddress;
  console_options.shell_document = true;
  console_options.visible = false;
  // Needs the chrome view to exist already, so the console can only be created after it.
  console_options.share_process_with = window.chrome.get();
  auto console = window.native_window->create_webview(web_context, std::move(console_options),
                                                      make_console_handlers(proxy, window.id));
  // The chrome page has been handed over by now, so a failure here leaves a window with a null
  // console. toggle_dev_console, eval_in_console_panel and console_panel_ready test for that.
  if (!console) return std::unexpected(console.error());
  window.console = std::move(*console);
  window.console->set_visible(false);
  return ok();
}

Status load_every_window_shell_pages(ShellState& state) {
  if (auto loaded = load_shell_pages(state); !loaded) return loaded;
  // Each window is loaded as the current one, so that its chrome page starts
  // with its own tabs; the windows keep their places.
  for (BrowserWindow& other : state.windows) {
    std::swap(state.window, other);
    auto loaded = load_shell_pages(state);
    // Swapped back before the result is checked, so a failure also leaves each window in its own
    // slot. The windows after the failing one are then not loaded by this call.
    std::swap(state.window, other);
    if (!loaded) return loaded;
  }
  return ok();
}

void ensure_shell_pages(ShellState& state) {
  if (auto loaded = load_shell_pages(state); !loaded)
    trace_warning("velmorin_shell", "console panel: " + loaded.error().display());
}

// The window that was current takes the slot of the one found, so the list order changes. A
// reference to state.window taken before the call names a different window afterwards. When no
// window has the tab, nothing moves.
bool make_tab_window_current(ShellState& state, std::uint32_t tab_id) {
  if (find_tab(state.window.tabs, tab_id)) return true;
  for (BrowserWindow& other : state.windows) {
    if (find_tab(other.tabs, tab_id)) {
      std::swap(state.window, other);
      return true;
    }
  }
  return false;
}

bool close_secondary_window(ShellState& state) {
  if (state.windows.empty()) return false;
  BrowserWindow closing = std::move(state.window);
  // Kept apart because the window is already destroyed when opener_lost_keyboard needs its id.
  const std::uint32_t gone_id = closing.id;
  // The last window in the list becomes current, and the others keep their order. The state is
  // whole again before any cleanup below uses it.
  state.window = std::move(state.windows.back());
  state.windows.pop_back();

  std::vector<std::string> urls = collect_window_tab_urls_for_reopen(closing.tabs);
  // New addresses go to the end and the oldest fall off the front: 20 kept plus 10 new make 30, so
  // the first 5 are erased. The copy comes before urls is moved into the side table below.
  state.closed_tabs.insert(state.closed_tabs.end(), urls.begin(), urls.end());
  if (state.closed_tabs.size() > kMaxClosedTabs)
    state.closed_tabs.erase(state.closed_tabs.begin(),
                            state.closed_tabs.end() - static_cast<std::ptrdiff_t>(kMaxClosedTabs));
  if (!urls.empty()) remember_closed_window_urls(state.tables, std::move(urls));
  // Keys typed for this window's address field are no other page's.
  if (closing.keys_from_window) drop_kept_keys(state, *closing.keys_from_window);
  // Must run while the webviews still exist, so it comes before the window is destroyed.
  for (Tab& tab : closing.tabs)
    if (tab.webview) detach_tracker_blocker(*tab.webview);
  // Destroys the window with its webviews and tabs.
  { BrowserWindow gone = std::move(closing); }

  // Focus moves to the successor only after the closed window is gone.
  state.focused_window_id = state.window.id;
  if (state.window.native_window) state.window.native_window->focus();
  opener_lost_keyboard(state, gone_id);
  return true;
}

// The flag flips even when there is no console view. Layout comes last because the panel's place
// depends on the new flag.
void toggle_dev_console(ShellState& state) {
  BrowserWindow& window = state.window;
  window.console_open = !window.console_open;
  if (window.console) window.console->set_visible(window.console_open);
  layout_webviews(state);
}

void eval_in_console_panel(ShellState& state, const std::string& script) {
  BrowserWindow& window = state.window;
  // A backlog that is present means the page is not ready yet. With 500 scripts held, the next one
  // pushes out the oldest, so order is kept. With neither a backlog nor a console, the script is
  // dropped.
  if (window.console_backlog) {
    // A page that logs without pause before the panel is ready keeps only its latest lines.
    if (window.console_backlog->size() >= kConsoleBacklogLimit)
      window.console_backlog->erase(window.console_backlog->begin());
    window.console_backlog->push_back(script);
  } else if (window.console) {
    window.console->evaluate_script(script);
  }
}

void console_panel_ready(ShellState& state) {
  BrowserWindow& window = state.window;
  if (!window.console_backlog || !window.console) return;
  // The backlog is emptied and reset before the scripts run, which switches eval_in_console_panel
  // to direct evaluation. The reset is needed because an optional that was moved from still holds
  // a value. A second call finds no backlog and returns.
  std::vector<std::string> backlog = std::move(*window.console_backlog);
  window.console_backlog.reset();
  for (const std::string& script : backlog) window.console->evaluate_script(script);
}

// Swaps slots as make_tab_window_current does; an unknown id changes nothing. The focused window
// id is left to the caller.
bool make_window_current(ShellState& state, std::uint32_t window_id) {
  if (state.window.id == window_id) return true;
  for (BrowserWindow& other : state.windows) {
    if (other.id == window_id) {
      std::swap(state.window, other);
      return true;
    }
  }
  return false;
}

}  // namespace velmorin
