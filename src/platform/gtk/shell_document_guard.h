#pragma once
// What makes a webview hold only the shell's own documents (the chrome, the
// console panel): the engine's drop handling and its context menu are taken
// away, so that nothing dropped or chosen can load another document there.
// Navigations are refused by the view's policy decision (see GtkWebViewImpl).

#include <webkit/webkit.h>

#include <functional>
#include <string>

namespace velmorin {

// Called with the address of a link or the first file dropped on the view.
using DropSink = std::function<void(const std::string& url)>;

// Replaces the engine's drop target of `view` by one that never reaches the
// page and hands the dropped address to `sink` (which must outlive the view's
// signals), and turns the engine's context menu off. Returns the new drop
// target (owned by the view), whose handlers are connected with `sink` as data.
GtkDropTarget* guard_shell_document_view(WebKitWebView* view, const DropSink* sink);

// The address a drop carries: the first entry of a URI list, or the first
// line of a text, trimmed; empty when there is none.
std::string dropped_address(const std::string& text);

}  // namespace velmorin
