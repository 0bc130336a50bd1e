#pragma once
// The privacy protections' UI-thread side: the block lists handed to the
// engine and the request filter on each tab. Each stand-in does the least that
// lets the browser run and says which capability replaces it.

namespace velmorin {

class WebView;
struct ShellState;

// TODO(blocker lists): load the host lists and hand the rules to the engine.
void apply_shell_blocker_lists(ShellState& state);
// TODO(blocker list updates): the weekly list download thread.
void start_shell_blocker_list_update(ShellState& state);

// Attaches the engine's request filter to a tab's webview; the rules come from
// apply_shell_blocker_lists.
void attach_tracker_blocker(WebView& webview);
void detach_tracker_blocker(WebView& webview);

}  // namespace velmorin
