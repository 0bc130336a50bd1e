#pragma once
// The handlers each kind of webview is built with. They run on the UI thread
// inside engine callbacks, touch no shell state and only post user events.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/webview.h"
#include "privacy/https_only.h"
#include "profile/file_access.h"
#include "shell/core/user_event.h"

namespace velmorin {

// The address the chrome and console documents are loaded under.
inline constexpr char kShellDocumentAddress[] = "about:blank";

// Messages of the window-edge bands ("win:"), the site-information panel
// ("site-act:"), autofill ("lkw:") and the cookie-banner script ("consent:"):
// taken only from the shell's script world, never from a page's own scripts.
bool is_shell_world_message(std::string_view body);
// A shortcut's message ("key:"): no content page or frame speaks for the
// keyboard, in either script world; the window takes the shortcuts.
bool speaks_for_the_keyboard(std::string_view body);

// The origin a permission prompt names: scheme "://" authority, both in ASCII
// lower case, without user information ("user@"), path, query or fragment;
// empty without "://" or an authority.
std::string permission_origin_text(std::string_view uri);

// A page-world message of the chrome or console document itself, not of a
// frame or of another document.
bool is_from_shell_document(const WebMessage& message);

// Chrome: messages of its own document and of the shell world become
// ChromeMessage; a link or file dropped on it becomes "dropped:<address>".
// The view is built as a shell document, so nothing else ever loads in it.
WebViewHandlers make_chrome_handlers(const ShellProxy& proxy, std::uint32_t window_id);
// Console panel: messages of its own document and of the shell world become
// ConsolePanelMessage; drops are ignored.
WebViewHandlers make_console_handlers(const ShellProxy& proxy, std::uint32_t window_id);
// A tab's content webview: page messages (never from file: pages), navigation
// starts, loads, titles, engine requests and downloads become events.
WebViewHandlers make_content_handlers(const ShellProxy& proxy, std::uint32_t tab_id,
                                      std::shared_ptr<HttpsOnlyState> https_only,
                                      std::shared_ptr<FileAccess> file_access);

}  // namespace velmorin
