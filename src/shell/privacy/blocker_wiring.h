#pragma once
// What the shell needs of the privacy protections, until that subsystem is
// wired into the shell. Each stand-in does the least that lets the browser
// run and says which capability replaces it.

#include <memory>
#include <string>
#include <vector>

// HTTPS-only mode, shared by the shell and every content webview's navigation handler.
#include "privacy/https_only.h"
// BlockerListUpdate, the payload of the BlockListsUpdated event.
#include "privacy/list_update.h"

namespace velmorin {

class WebView;
struct ShellState;
struct Tab;

// TODO(blocker lists): load the host lists and hand the rules to the engine.
void apply_shell_blocker_lists(ShellState& state);
// TODO(blocker list updates): the weekly list download thread.
void start_shell_blocker_list_update(ShellState& state);

// Attaches the engine's request filter to a tab's webview; the rules come from
// apply_shell_blocker_lists.
void attach_tracker_blocker(WebView& webview);
void detach_tracker_blocker(WebView& webview);

// The addresses of a closing window worth reopening: tabs that are not
// private, not empty and not exactly "about:newtab", in tab order.
std::vector<std::string> collect_window_tab_urls_for_reopen(const std::vector<Tab>& tabs);

}  // namespace velmorin
