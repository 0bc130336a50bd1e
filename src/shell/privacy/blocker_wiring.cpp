/*
 * Turns the user's blocking settings into rules and filters on the UI thread. The lists in force
 * are loaded from the profile, parsed into host and path rules, and given to the web context,
 * while each tab's webview has its filter attached or detached separately. A list download runs
 * apart from this and reports back only by posting an event.
 */
#include "shell/privacy/blocker_wiring.h"

#include <algorithm>

#include "base/unicode.h"
#include "platform/web_engine.h"
#include "platform/webview.h"
#include "privacy/blocked_hosts.h"
#include "privacy/blocker_engine.h"
#include "privacy/list_update.h"
#include "shell/core/shell_state.h"

namespace velmorin {

RequestFilterRules blocker_rules_from_entries(std::span<const std::string> entries) {
  RequestFilterRules rules;
  // The cap counts raw entries before trimming, so blank ones use up places too.
  const auto used = entries.first(std::min(entries.size(), kMaxBlockerEntries));
  for (const std::string& entry : used) {
    std::string text(trim_unicode_whitespace(entry));
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (text.empty()) continue;
    if (const auto slash = text.find('/'); slash != std::string::npos) {
      // The slash stays with the path: "Ads.Example/Banner" becomes host "ads.example" and path
      // "/banner".
      rules.path_rules.emplace_back(text.substr(0, slash), text.substr(slash));
    } else {
      rules.hosts.push_back(std::move(text));
    }
  }
  return rules;
}

void apply_shell_blocker_lists(ShellState& state) {
  if (!state.prefs.block_trackers && !state.prefs.block_ads) return;
  if (!state.web_context) return;
  const auto entries =
      load_blocked_hosts(state.profile_dir, state.prefs.block_trackers, state.prefs.block_ads);
  state.web_context->set_request_filter_rules(blocker_rules_from_entries(entries));
}

void drop_blocker_engine(ShellState& state) {
  const auto detach_all = [](std::vector<Tab>& tabs) {
    // Tabs without a webview have no filter to detach and are passed over.
    for (Tab& tab : tabs)
      if (tab.webview) detach_tracker_blocker(*tab.webview);
  };
  detach_all(state.window.tabs);
  for (BrowserWindow& other : state.windows) detach_all(other.tabs);
  // Detaching covers only the webviews that exist now; emptying the rules as well leaves nothing
  // in force in the shared context.
  if (state.web_context) state.web_context->set_request_filter_rules({});
}

void start_shell_blocker_list_update(ShellState& state) {
  // The settings are copied here and the callback holds its own copy of the proxy, so neither
  // refers to the shell state, which belongs to the UI thread.
  const ListUpdateSettings settings{.block_trackers = state.prefs.block_trackers,
                                    .block_ads = state.prefs.block_ads,
                                    .tracker_list_updates = state.prefs.tracker_list_updates};
  (void)start_blocker_list_update(settings, state.profile_dir, default_list_sources(),
                                  [proxy = state.proxy](BlockerListUpdate update) {
                                    // A loop that has ended drops the result.
                                    (void)proxy.post(user_event::BlockListsUpdated{std::move(update)});
                                  });
}

void attach_tracker_blocker(WebView& webview) {
  webview.attach_request_filter();
}

void detach_tracker_blocker(WebView& webview) {
  webview.detach_request_filter();
}

}  // namespace velmorin
