#pragma once
// Tabs and their content webviews: opening a tab, opening a row of tabs,
// activating one, and writing the shell's own pages into a tab.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorin {

class WebView;
struct ShellState;
struct Tab;
struct UserScript;

struct CreatedTab {
  bool created = false;
  std::uint32_t id = 0;  // consumed even when the webview could not be built
};

// The tab's view, shown or not, or null when it cannot be built. It loads
// `first_url`, or nothing while that is empty.
std::unique_ptr<WebView> build_tab_view(ShellState& state, const Tab& tab, bool visible,
                                        std::string_view first_url = {});

// Opens a tab at the end of the current window's strip and makes it active;
// with an address it navigates as if typed, else shows the new-tab page.
CreatedTab create_content_webview(ShellState& state, const std::optional<std::string>& url,
                                  bool force_private);

// One tab per address (at least one), then the tab at min(active, n − 1) is
// activated and focused.
void open_tabs_for_urls(ShellState& state, const std::vector<std::string>& urls, std::size_t active);

// Makes a tab of the current window the active one: shows it, hides the
// others, lays it out and refreshes the chrome.
void activate_tab(ShellState& state, std::uint32_t tab_id);

// Shows shell-written HTML in a tab: the theme goes into the page, which is
// loaded as a fresh about:blank document sealed with a fresh secret. A new
// tab still waiting for the chrome gets its view first.
void write_internal_page(ShellState& state, std::uint32_t tab_id, const std::string& html);

// Writes the tab's last shell page again, sealed anew, keeping what was
// queued for it: the engine started a load of about:blank after the shell had
// given that page up, and whoever's load that is, no document of a page's
// may pass for the browser's own.
void write_internal_page_again(ShellState& state, std::uint32_t tab_id);

// The theme as a page takes it: "dark", "light" or "system" (anything else).
std::string page_theme_name(const std::string& theme_setting);
// The HTML with `<html lang="en">` carrying the page theme.
std::string insert_page_theme(const std::string& html, const std::string& theme_setting);

// The page-world script every content page gets at document start: it only
// watches the page (console output, pop-ups) and posts page messages.
std::string build_content_init_script();
// The shell-world script of every content page's top frame: the window-edge
// bands, the site panel, autofill and the receivers of the shell's data.
std::string build_content_shell_script();
// The user scripts of every content page: the two above, in the top frame.
std::vector<UserScript> build_content_scripts();

}  // namespace velmorin
