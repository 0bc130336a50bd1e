#pragma once
// Applying a finished round on the UI thread: merged bookmarks into the
// store, the settings to change (the shell applies them), other devices'
// tabs, the saved state and device record, and the controller's new state.

#include <string>
#include <utility>
#include <vector>

#include "profile/prefs.h"
#include "storage/storage.h"
#include "sync/sync_controller.h"

namespace velmorin {

struct AppliedRound {
  std::vector<std::pair<std::string, std::string>> settings;  // name, value text; in name order
  std::vector<std::string> lines;                             // activity lines, in order
  bool bookmarks_changed = false;
};

std::optional<DeviceTabs> read_device_tabs_entry(const Entry& entry);
// Other devices' entries, in key order; unreadable ones left out.
std::vector<DeviceTabs> collect_other_device_tabs(const EntryMap& tabs, std::string_view own_device_id);

// A result for an account that is no longer the signed-in one changes nothing but `busy`.
AppliedRound apply_sync_round_result(SyncController& controller, const SyncRoundResult& result,
                                     const std::optional<AccountState>& account, const Prefs& prefs,
                                     const Storage& storage);

}  // namespace velmorin
