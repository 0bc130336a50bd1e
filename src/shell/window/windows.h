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

// Loads the chrome page into a built window and adds its hidden console
// panel, which shares the chrome's web process. Once per window.
//
// At start-up this waits until the first tab's page is on its way (its
// navigation let through, the empty document for a page the shell writes
// itself loaded, or the load failed), with ShellPagesDue as the latest moment:
// starting the chrome's sandboxed web process holds the UI thread, and the page
// the user asked for should not wait behind it.
Status load_shell_pages(BrowserWindow& window, const ShellProxy& proxy, WebEngine& web_context);

// load_shell_pages for the current window, unless done; a failure is traced.
void ensure_shell_pages(ShellState& state);

// Closes the current window when other windows exist; false when it is the only one.
bool close_secondary_window(ShellState& state);

void toggle_dev_console(ShellState& state);
void eval_in_console_panel(ShellState& state, const std::string& script);

// A close request for the current window. TODO(quitting): the questions
// before closing and the session save and clearing at quit.
void request_close_window(ShellState& state);

// Ends the browser: the event loop stops. TODO(quitting): save the session,
// clear what the settings say, remove the instance file.
void shutdown_browser(ShellState& state);

}  // namespace velmorin
