#pragma once
// What a tab's webview reports, applied to the tab record and the chrome.

#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;

void handle_navigation_started(ShellState& state, const user_event::NavigationStarted& event);
void handle_page_load(ShellState& state, const user_event::PageLoad& event);
void handle_title_changed(ShellState& state, const user_event::TitleChanged& event);
void handle_tab_request(ShellState& state, user_event::TabRequestEvent& event);

}  // namespace velmorin
