#pragma once
// The handlers each kind of webview is built with. They run on the UI thread
// inside engine callbacks, touch no shell state and only post user events.

#include <cstdint>
#include <memory>

#include "platform/webview.h"
#include "privacy/https_only.h"
#include "profile/file_access.h"
#include "shell/core/user_event.h"

namespace velmorin {

// Only empty, about: and data: addresses may load in the shell's own pages.
bool is_shell_page_address(std::string_view url);

// Chrome: messages become ChromeMessage; any other navigation (a dropped link
// or file) is cancelled and reported as "dropped:<address>".
WebViewHandlers make_chrome_handlers(const ShellProxy& proxy, std::uint32_t window_id);
// Console panel: messages become ConsolePanelMessage; other navigations are cancelled.
WebViewHandlers make_console_handlers(const ShellProxy& proxy, std::uint32_t window_id);
// A tab's content webview: page messages (never from file: pages), navigation
// starts, loads, titles, engine requests and downloads become events.
WebViewHandlers make_content_handlers(const ShellProxy& proxy, std::uint32_t tab_id,
                                      std::shared_ptr<HttpsOnlyState> https_only,
                                      std::shared_ptr<FileAccess> file_access);

}  // namespace velmorin
