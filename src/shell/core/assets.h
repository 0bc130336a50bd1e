#pragma once
// The pages, styles and scripts of assets/, compiled into the program.

#include <string>
#include <string_view>

namespace velmorin {

// The text of an embedded file by its file name ("chrome.html"). A name that
// was not embedded is a build fault: the process stops.
std::string_view embedded_asset(std::string_view name);

// The chrome page with its style sheet and script put inline.
// `first_state` is a script of the shell's own (hook calls whose every "<"
// stands inside a string literal), run before the page reports that it is ready.
std::string chrome_page_html(std::string_view first_state = {});
// The console panel page: the shell feeds it entries through __addEntry and
// __shellResult and it asks for code to run with "shell-eval:<code>".
std::string console_page_html();

// The window-edge bands of every webview's top frame, for the shell's script world.
std::string window_edge_bridge_script();

}  // namespace velmorin
