#include "shell/window/chrome_updates.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "account/account_state.h"
#include "base/escape.h"
#include "base/json.h"
#include "base/unicode.h"
#include "base/url_user_info.h"
#include "pages/tab_titles.h"
#include "shell/core/document_on_screen.h"
#include "shell/core/shell_state.h"
#include "shell/session/session.h"

namespace velmorin {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.starts_with(prefix);
}

// The chrome's word for why the browser's own page stands where the page at
// the address would be; empty when the page on screen is the address's own.
std::string_view not_loaded_word(const std::optional<PageNotLoaded>& not_loaded) {
  if (!not_loaded) return {};
  switch (not_loaded->why) {
    case PageNotLoaded::Why::UntrustedCertificate:
      return "certificate";
    case PageNotLoaded::Why::StoppedByHttpsOnly:
      return "stopped";
    case PageNotLoaded::Why::Unreachable:
      break;
  }
  return "unreached";
}

}  // namespace

void eval_in_chrome(ShellState& state, const std::string& script) {
  if (state.window.chrome) state.window.chrome->evaluate_script(script);
}

std::string js_literal(bool value) {
  return value ? "true" : "false";
}

std::string js_literal(std::string_view text) {
  return quote_js_string(text);
}

std::string js_literal(const JsonText& json) {
  return json.text;
}

void eval_in_tab(std::vector<Tab>& tabs, std::uint32_t tab_id, std::string script) {
  Tab* tab = find_tab(tabs, tab_id);
  if (!tab) return;
  if (tab->ready) {
    if (tab->webview) tab->webview->evaluate_script(script);
    return;
  }
  tab->pending_scripts.push_back(std::move(script));
}

void deliver_to_tab(std::vector<Tab>& tabs, std::uint32_t tab_id, ShellScriptData data) {
  Tab* tab = find_tab(tabs, tab_id);
  if (!tab) return;
  if (tab->ready) {
    if (tab->webview) tab->webview->deliver_to_shell_script(data.channel, data.data);
    return;
  }
  tab->pending_shell_data.push_back(std::move(data));
}

void show_toast_in_tab(ShellState& state, std::uint32_t tab_id, const std::string& text) {
  BrowserWindow& window = state.window;
  Tab* tab = find_tab(window.tabs, tab_id);
  if (!tab) return;
  if (!tab->ready) {
    tab->pending_toasts.push_back(text);
    return;
  }
  if (tab_id == window.active_tab && window.native_window) window.native_window->show_toast(text);
}

std::string build_tab_list_json(const std::vector<Tab>& tabs) {
  JsonValue list = JsonValue::array();
  for (const Tab& tab : tabs) {
    const std::string& url = document_naming_tab(tab).url;
    JsonValue entry = JsonValue::object();
    entry["audio"] = tab.audible;
    // The chrome fetches icons through the profile's session, which a
    // private tab's sites must never see: its tabs show no remote icon.
    entry["icon"] = tab.is_private ? std::string() : favicon_url_for(url).value_or("");
    entry["id"] = tab.id;
    entry["internal"] = starts_with(url, "about:");
    entry["loading"] = tab.loading;
    entry["muted"] = tab.muted;
    entry["pinned"] = tab.pinned;
    entry["private"] = tab.is_private;
    entry["qev"] = starts_with(url, "qev://");
    entry["title"] = tab_display_title(tab);
    list.push_back(std::move(entry));
  }
  return write_json_compact(list);
}

std::string display_title_of(std::string_view url, const std::optional<std::string>& title) {
  if (title && !starts_with(url, "about:")) {
    const std::string_view trimmed = trim_unicode_whitespace(*title);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return tab_title_for_url(url);
}

std::string tab_display_title(const Tab& tab) {
  const DocumentOnScreen named = document_naming_tab(tab);
  return display_title_of(named.url, named.title);
}

std::string window_title_for(const std::string& display_title, bool private_window) {
  std::string title = display_title == "New tab" ? "Velmorin" : display_title + " \u2014 Velmorin";
  return private_window ? "Private \u2014 " + title : title;
}

int zoom_percent(double zoom) {
  const double percent = std::round(zoom * 100);  // halves away from zero
  if (std::isnan(percent)) return 0;
  if (percent >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (percent <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(percent);
}

namespace {

std::string tab_strip_script(const BrowserWindow& window) {
  bool back = false;
  bool forward = false;
  bool loading = false;
  if (const Tab* active = find_tab(window.tabs, window.active_tab)) {
    back = active->history.index != 0;
    forward = active->history.index + 1 < active->history.entries.size();
    loading = active->loading;
  }
  return chrome_hook_script("__setTabs", JsonText{build_tab_list_json(window.tabs)}, window.active_tab) +
         chrome_hook_script("__setNav", back, forward) + chrome_hook_script("__setLoading", loading);
}

// Empty without an active tab.
std::string active_tab_script(ShellState& state) {
  const Tab* tab = find_tab(state.window.tabs, state.window.active_tab);
  if (!tab) return {};
  bool star = false;
  if (!tab->url.empty() && tab->url != "about:newtab") {
    auto bookmarked = is_bookmarked(state.storage, tab->url);
    star = bookmarked && *bookmarked;
  }
  const bool signed_in = state.account.has_value();
  const std::string label = signed_in ? account_button_label(*state.account) : std::string();
  // The address bar shows the address without a user name or password in it,
  // and may name a load still under way; the identity chip describes the
  // document on screen (none: no chip that vouches for anything), which may
  // be the browser's own page in place of the address's.
  const DocumentOnScreen shown = document_on_screen(*tab);
  return chrome_hook_script("__setUrl", without_user_info(tab->url), without_user_info(shown.url),
                            not_loaded_word(shown.not_loaded)) +
         chrome_hook_script("__setStar", star) + chrome_hook_script("__setZoom", zoom_percent(tab->zoom)) +
         chrome_hook_script("__setPopups", tab->blocked_popups.size()) +
         chrome_hook_script("__setAccount", signed_in, label);
}

}  // namespace

void push_tab_strip(ShellState& state) {
  state.window.strip_stale = false;
  eval_in_chrome(state, tab_strip_script(state.window));
  save_session_if_changed(state);
}

// One script, so that the chrome never paints half of a change.
void refresh_chrome_state(ShellState& state) {
  BrowserWindow& window = state.window;
  window.strip_stale = false;
  window.active_tab_stale = false;
  eval_in_chrome(state, tab_strip_script(window) + active_tab_script(state));
  save_session_if_changed(state);
  const Tab* tab = find_tab(window.tabs, window.active_tab);
  if (tab && window.native_window)
    window.native_window->set_title(window_title_for(tab_display_title(*tab), window.is_private));
}

std::string chrome_theme_name(const ShellState& state) {
  const std::string& theme = state.prefs.theme;
  if (theme == "dark" || theme == "light") return theme;
  // The engine offers every page the light look, so the chrome learns what
  // "follow the system" means from the window.
  return state.window.native_window && state.window.native_window->uses_dark_colors() ? "dark" : "light";
}

std::string chrome_first_state_script(ShellState& state) {
  return chrome_hook_script("__setTheme", chrome_theme_name(state)) + tab_strip_script(state.window) +
         active_tab_script(state);
}

void refresh_chrome_for_tab(ShellState& state, std::uint32_t tab_id) {
  if (state.window.active_tab == tab_id && find_tab(state.window.tabs, tab_id))
    refresh_chrome_state(state);
  else
    push_tab_strip(state);
}

namespace {

// One frame of a 60 Hz display.
constexpr std::chrono::milliseconds kChromeFrame{16};
// A page that changes something in every frame gets the chrome's ear less
// and less often, down to this: nobody reads a title that changes faster, and
// the window's frames stay free for the user's keys.
constexpr std::chrono::milliseconds kLongestChromeFrame{250};

void send_stale_chrome(ShellState& state) {
  BrowserWindow& window = state.window;
  if (window.active_tab_stale)
    refresh_chrome_for_tab(state, window.active_tab);
  else if (window.strip_stale)
    push_tab_strip(state);
  // Also when the active tab has gone meanwhile: the strip pushed said so.
  window.active_tab_stale = false;
}

void start_chrome_frame(ShellState& state) {
  BrowserWindow& window = state.window;
  window.chrome_frame_running = true;
  const auto length =
      std::min(kChromeFrame * (1 << std::min(window.busy_chrome_frames, 4)), kLongestChromeFrame);
  state.platform->loop().post_after(
      length, [proxy = state.proxy, id = window.id] { proxy.post(user_event::ChromeFrameEnd{id}); });
}

}  // namespace

void mark_tab_changed(ShellState& state, std::uint32_t tab_id) {
  BrowserWindow& window = state.window;
  window.strip_stale = true;
  if (window.active_tab == tab_id) window.active_tab_stale = true;
  if (window.chrome_frame_running) return;
  send_stale_chrome(state);
  window.busy_chrome_frames = 0;
  start_chrome_frame(state);
}

void end_chrome_frame(ShellState& state) {
  BrowserWindow& window = state.window;
  window.chrome_frame_running = false;
  // A frame in which no page changed anything ends the run of frames: the
  // next change goes out at once.
  if (!window.strip_stale && !window.active_tab_stale) return;
  send_stale_chrome(state);
  ++window.busy_chrome_frames;
  start_chrome_frame(state);
}

void show_status_toast(ShellState& state, const std::string& text) {
  show_toast_in_tab(state, state.window.active_tab, text);
}

}  // namespace velmorin
