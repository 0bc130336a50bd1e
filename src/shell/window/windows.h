#pragma once
// Browser windows: building one with its chrome and console webviews, opening
// and closing further windows, and the console panel.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/core/browser_window.h"
#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;
class Platform;
class WebEngine;

// "Velmorin", or "Private — Velmorin".
std::string initial_window_title(bool private_window);

// A frameless 1280 × 840 window (at least 520 × 360) with its chrome view (84
// high), before its page is loaded. No tabs yet.
Result<BrowserWindow> build_main_window(Platform& platform, const ShellProxy& proxy, WebEngine& web_context,
                                        std::uint32_t id, bool private_window);

// The theme setting's look for the current window's native parts, and the
// chrome's title-bar colour for the window and the chrome's view until the
// chrome page paints (so the first frame is not the toolkit's grey).
void apply_window_theme(ShellState& state);

// Loads the chrome page into the current window, with the window's state
// already in it, and adds its hidden console panel, which shares the chrome's
// web process. Once per window; at start-up right after the first tabs have
// started their pages.
Status load_shell_pages(ShellState& state);

// load_shell_pages for every open window, the current one first: a restored
// session opens several windows before any chrome page is loaded.
Status load_every_window_shell_pages(ShellState& state);

// load_shell_pages for the current window, unless done; a failure is traced.
void ensure_shell_pages(ShellState& state);

// Closes the current window when other windows exist; false when it is the only one.
bool close_secondary_window(ShellState& state);

// Exchanges the window with this shell id into the current slot; false when
// no open window has it.
bool make_window_current(ShellState& state, std::uint32_t window_id);

// Makes the window holding this tab current (the current window is searched
// first, then the others in list order); false when no window holds it.
bool make_tab_window_current(ShellState& state, std::uint32_t tab_id);

void toggle_dev_console(ShellState& state);
// Runs a script of the shell's in the console panel's page, or keeps it for
// the page until console_panel_ready: the newest kConsoleBacklogLimit of them.
inline constexpr std::size_t kConsoleBacklogLimit = 500;
void eval_in_console_panel(ShellState& state, const std::string& script);
void console_panel_ready(ShellState& state);

}  // namespace velmorin
