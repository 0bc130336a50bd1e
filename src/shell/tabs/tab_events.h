#pragma once
// What a tab's webview reports, applied to the tab record and the chrome.

#include <cstdint>
#include <string>

#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;

void handle_navigation_committed(ShellState& state, const user_event::NavigationCommitted& event);
void handle_load_stopped(ShellState& state, const user_event::LoadStopped& event);
void handle_load_resumed(ShellState& state, const user_event::LoadResumed& event);
void handle_page_load(ShellState& state, const user_event::PageLoad& event);
void handle_title_changed(ShellState& state, const user_event::TitleChanged& event);
void handle_tab_request(ShellState& state, user_event::TabRequestEvent& event);
// A pop-up the engine asked to open without the user, which the browser
// refused: kept on the tab's list and counted on the chrome. Tabs of other
// windows are not looked for.
void note_blocked_popup(ShellState& state, std::uint32_t tab_id, const std::string& url);
// A new window the page asked for with the user's gesture, `user_inputs` as
// the view numbered the user's latest press then: a tab for the first of an
// act, the blocked pop-ups' list for the rest.
void open_page_new_window(ShellState& state, std::uint32_t tab_id, const std::string& url,
                          std::uint64_t user_inputs);
// A plain http page stopped by HTTPS-only mode: the tab shows the notice instead.
void handle_https_only_stop(ShellState& state, const user_event::HttpsOnlyStop& event);
// The audit lines of a tracker-list update; rewritten lists are applied again.
void handle_block_lists_updated(ShellState& state, const user_event::BlockListsUpdated& event);

}  // namespace velmorin
