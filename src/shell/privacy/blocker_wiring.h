#pragma once
// The privacy protections' UI-thread side: the block lists handed to the
// request filter of every page process, the filter on each tab, and the
// weekly list update.

#include <span>
#include <string>

#include "platform/request_filter.h"

namespace velmorin {

class WebView;
struct ShellState;

// The filter's rules from the entries in force: the first 140,000 entries,
// trimmed and lower-cased; "host/path" gives a path rule, anything else a host.
RequestFilterRules blocker_rules_from_entries(std::span<const std::string> entries);

// Loads the seed and downloaded lists for the current settings and hands them
// to every page process. With both blocking settings off it changes nothing:
// switching blocking off goes through drop_blocker_engine.
void apply_shell_blocker_lists(ShellState& state);
// Every tab's filter off and no rules left in any page process.
void drop_blocker_engine(ShellState& state);

// Starts the list download thread when blocking and updates are on and the
// lists are due; its outcome arrives as BlockListsUpdated.
void start_shell_blocker_list_update(ShellState& state);

// Attaches the engine's request filter to a tab's webview; the rules come from
// apply_shell_blocker_lists.
void attach_tracker_blocker(WebView& webview);
void detach_tracker_blocker(WebView& webview);

}  // namespace velmorin
