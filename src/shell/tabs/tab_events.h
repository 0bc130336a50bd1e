#pragma once
// What a tab's webview reports, applied to the tab record and the chrome.

#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;

void handle_navigation_committed(ShellState& state, const user_event::NavigationCommitted& event);
void handle_load_stopped(ShellState& state, const user_event::LoadStopped& event);
void handle_load_resumed(ShellState& state, const user_event::LoadResumed& event);
void handle_page_load(ShellState& state, const user_event::PageLoad& event);
void handle_title_changed(ShellState& state, const user_event::TitleChanged& event);
void handle_tab_request(ShellState& state, user_event::TabRequestEvent& event);
// A plain http page stopped by HTTPS-only mode: the tab shows the notice instead.
void handle_https_only_stop(ShellState& state, const user_event::HttpsOnlyStop& event);
// The audit lines of a tracker-list update; rewritten lists are applied again.
void handle_block_lists_updated(ShellState& state, const user_event::BlockListsUpdated& event);

}  // namespace velmorin
