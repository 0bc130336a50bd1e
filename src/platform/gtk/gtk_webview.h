#pragma once
// A WebKitWebView placed in a window's overlay, with the engine's signals
// turned into the platform's webview events.

#include <webkit/webkit.h>

#include <memory>

#include "platform/webview.h"

namespace velmorin {

class GtkWebEngineImpl;
class GtkWindowImpl;

// Places a child of a window's overlay at logical bounds.
void set_child_bounds(GtkWidget* child, const Rect& bounds);

Result<std::unique_ptr<WebView>> make_gtk_webview(GtkWebEngineImpl& engine, GtkWindowImpl& window,
                                                  WebViewOptions options, WebViewHandlers handlers);

// The platform view behind a WebKitWebView, or null (downloads find their view this way).
class GtkWebViewImpl;
GtkWebViewImpl* find_gtk_webview(WebKitWebView* view);
const WebViewHandlers* gtk_webview_handlers(GtkWebViewImpl* view);

}  // namespace velmorin
