#pragma once
// The shell tells the chrome page what to show by running short guarded hook
// calls in it (window.__setUrl&&__setUrl(...)), and runs scripts in tab pages,
// queued until the page can take them. Never the other way round: the chrome
// answers with messages.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorin {

struct ShellState;
struct Tab;
struct ShellScriptData;

// Runs a script in the current window's chrome now; failures are ignored.
void eval_in_chrome(ShellState& state, const std::string& script);

// Text the JSON writer made, passed on as the literal it already is.
struct JsonText {
  std::string text;
};

// Every argument of a hook call becomes a JavaScript literal here, so no
// outside text ever reaches the chrome page as script.
std::string js_literal(bool value);
std::string js_literal(std::string_view text);
std::string js_literal(const JsonText& json);
inline std::string js_literal(const char* text) {
  return js_literal(std::string_view(text));
}
inline std::string js_literal(const std::string& text) {
  return js_literal(std::string_view(text));
}
template <std::integral Number>
requires(!std::same_as<Number, bool>) std::string js_literal(Number value) {
  return std::to_string(value);
}

// "window.__hook&&__hook(a,b);": the page's hook, called only when it exists.
template <class... Args>
std::string chrome_hook_script(std::string_view hook, const Args&... args) {
  std::string script = "window." + std::string(hook) + "&&" + std::string(hook) + "(";
  std::string_view separator;
  ((script += separator, script += js_literal(args), separator = ","), ...);
  return script + ");";
}
template <class... Args>
void call_chrome_hook(ShellState& state, std::string_view hook, const Args&... args) {
  eval_in_chrome(state, chrome_hook_script(hook, args...));
}

// Runs a script in a tab's page now when it is ready, else queues it in the
// tab; a tab that does not exist drops it.
void eval_in_tab(std::vector<Tab>& tabs, std::uint32_t tab_id, std::string script);

// Hands data to the shell's own scripts in a tab's page (never run as a script
// there, so the page gets no user gesture from it) now when it is ready, else
// queues it in the tab; a tab that does not exist drops it.
void deliver_to_tab(std::vector<Tab>& tabs, std::uint32_t tab_id, ShellScriptData data);

// The tab list for the chrome's strip, compact JSON with the keys in
// alphabetical order.
std::string build_tab_list_json(const std::vector<Tab>& tabs);

// The title shown for a document at `url` that named itself `title`: the
// title trimmed, or the title of the address when there is none or the
// document is an internal page.
std::string display_title_of(std::string_view url, const std::optional<std::string>& title);

// The title shown for a tab, in its strip entry and the window: that of the
// document on screen, which a load still under way has not replaced; a tab
// that has shown no document yet is named by the load it waits for.
std::string tab_display_title(const Tab& tab);

// The native window's title for its active tab.
std::string window_title_for(const std::string& display_title, bool private_window);

// Percent for the zoom button: factor × 100 rounded half away from zero,
// clamped to the 32-bit range, 0 for a value that is not a number.
int zoom_percent(double zoom);

// The tab strip, the navigation buttons and the loading bar; then the session
// file when its content changed.
void push_tab_strip(ShellState& state);
// The tab strip and everything about the active tab, and the window title.
void refresh_chrome_state(ShellState& state);
// refresh_chrome_state for the active tab, push_tab_strip for any other.
void refresh_chrome_for_tab(ShellState& state, std::uint32_t tab_id);

// What a page changes by itself (its title, its audio, its loads) only marks
// its tab changed: the chrome page and the window title get the latest state
// at once when the window's chrome has heard nothing from pages for a frame,
// else at the frame's end, and a page that keeps changing things every frame
// is heard less often (a few times a second), so no page can flood the window
// ahead of the user's keys. What the user does goes to the chrome at once,
// with every change waiting.
void mark_tab_changed(ShellState& state, std::uint32_t tab_id);
// The current window's chrome frame has passed (ChromeFrameEnd).
void end_chrome_frame(ShellState& state);

// "dark" or "light": the chrome's look for the theme setting, with "system"
// resolved through the window.
std::string chrome_theme_name(const ShellState& state);
// Everything refresh_chrome_state tells the chrome, and its theme, as one
// script: the chrome page carries it from its start, so its first paint
// already shows the window's tabs and address.
std::string chrome_first_state_script(ShellState& state);

// A transient status line over the bottom of a tab's page, drawn by the
// window (never inside the page, which could read it): at once when the page
// is ready, once it has loaded otherwise; only while the tab is the one shown.
void show_toast_in_tab(ShellState& state, std::uint32_t tab_id, const std::string& text);
// The same in the active tab.
void show_status_toast(ShellState& state, const std::string& text);

}  // namespace velmorin
