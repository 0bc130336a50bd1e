#pragma once
// The pages, styles and scripts of assets/, compiled into the program.

#include <string>
#include <string_view>

namespace velmorin {

// The text of an embedded file by its file name ("chrome.html"). A name that
// was not embedded is a build fault: the process stops.
std::string_view embedded_asset(std::string_view name);

// The chrome page with its style sheet and script put inline.
std::string chrome_page_html();
// The console panel page. TODO(console panel): a placeholder page for now.
std::string console_page_html();

// The keyboard-shortcut bridge and the window-edge bands loaded into every
// webview, for the shell's script world.
std::string keyboard_bridge_script();
// Data on this shell-script channel installs the bridge's listeners again.
inline constexpr std::string_view kBridgeRearmChannel = "bridge-rearm";

}  // namespace velmorin
