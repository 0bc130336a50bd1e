/*
 * Brings a finished sync round into the running browser. apply_sync_round_result checks the
 * account, then either records the error or applies the merged collections, saves the new state
 * and clears the failure count. Bookmarks are written to the store here, while settings are
 * returned in AppliedRound for the caller to apply. Activity lines are gathered on the way, and a
 * change to a state other than Synced adds a closing line.
 */
#include "sync/apply_round.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/overloaded.h"
#include "sync/add_device_offers.h"
#include "sync/controller_lifecycle.h"
#include "sync/device_name.h"
#include "sync/recovery_code.h"
#include "sync/sync_files.h"

namespace velmorin {
namespace {

// The last handler takes the states without a text of their own and gives their plain name.
std::string describe(const SyncState& state) {
  return std::visit(Overloaded{
                        [](const sync_state::NeedsKey&) -> std::string {
                          return "the account has a cloud profile; this device needs its recovery code";
                        },
                        [](const sync_state::NeedsConsent&) -> std::string {
                          return "waiting to be told whether to merge this browser into the account";
                        },
                        [](const sync_state::Failed& f) { return fmt::format("couldn't sync ({})", f.text); },
                        [&](const auto&) { return std::string(sync_state_name(state)); },
                    },
                    state);
}

// Failed rounds in a row wait 2, 4, 8 ... minutes, up to an hour, so that a
// service in trouble is not asked again every two minutes.
std::uint64_t backoff_ms(std::uint32_t failures) {
  std::uint64_t wait = kSyncAfterFailure;
  // Stopping at the cap keeps the value from overflowing however large the count is. The last
  // doubling can pass the cap: the sixth failure would give 64 minutes, which the min below cuts
  // to an hour.
  for (std::uint32_t i = 1; i < failures && wait < kSyncBackoffCap; ++i) wait *= 2;
  return std::min(wait, kSyncBackoffCap);
}

void record_failure(SyncController& controller, const SyncError& error) {
  // Counted before the wait is worked out, so a first failure passes 1 and gets the shortest wait.
  ++controller.failures_in_row;
  std::uint64_t wait = backoff_ms(controller.failures_in_row);
  if (auto* failed = std::get_if<sync_error::Remote>(&error)) {
    if (auto* busy = std::get_if<profile_error::Busy>(&failed->error); busy && busy->retry_after)
      wait = *busy->retry_after * 1000;  // the service named its time; it is capped at six hours
  }
  // The wait runs from the start of the round, not its end, so a slow round uses up part of it.
  controller.retry_at = controller.last_round_start + wait;
  controller.state = sync_state::Failed{fmt_sync_error(error)};
}

void apply_bookmarks(const EntryMap& merged, const ValueMap& snapshot, const Storage& storage,
                     AppliedRound& applied, std::uint64_t& count) {
  auto current = read_bookmark_sync_values(storage);
  // Without the store's list nothing can be compared safely: the next round merges again.
  if (!current) return;
  // The store is read afresh and passed along with the round's snapshot, because bookmarks may
  // have changed while the round ran.
  ApplyChanges changes = diff_merged_for_apply(merged, &snapshot, &*current);
  for (const auto& [url, value] : changes.updates) {
    const nlohmann::json& json = value.json();
    // The value came through sync, so its shape is checked. A missing title or one of the wrong
    // type stays empty, and a bad time stays 0; the bookmark is still written.
    std::string title;
    std::int64_t added = 0;
    if (json.is_object()) {
      if (auto it = json.find("title"); it != json.end() && it->is_string()) title = it->get<std::string>();
      if (auto it = json.find("added"); it != json.end() && it->is_number_integer()) {
        // The JSON library counts unsigned numbers as integers too. One above INT64_MAX, such as
        // 9223372036854775808, becomes 0 here instead of turning negative.
        if (it->is_number_unsigned()) {
          auto raw = it->get<std::uint64_t>();
          added = raw <= std::uint64_t(INT64_MAX) ? std::int64_t(raw) : 0;
        } else {
          added = it->get<std::int64_t>();
        }
      }
    }
    // Failures are not reported: the next round finds the difference and writes it again.
    (void)upsert_bookmark(storage, url, title, added);
  }
  for (const std::string& url : changes.removals) (void)delete_bookmark(storage, url);
  // Counts the changes the diff asked for, whether or not each write succeeded.
  count += changes.updates.size() + changes.removals.size();
  applied.bookmarks_changed = !changes.updates.empty() || !changes.removals.empty();
}

void apply_settings(const EntryMap& merged, const ValueMap& snapshot, const Prefs& prefs,
                    AppliedRound& applied) {
  // The current preferences are put in the same form as the merged settings so that the two can be
  // compared.
  ValueMap current;
  nlohmann::json value = prefs_to_json_value(prefs);
  if (value.is_object())
    for (auto& [name, member] : value.items()) current.emplace(name, SyncValue(member));
  ApplyChanges changes = diff_merged_for_apply(merged, &snapshot, &current);
  for (const auto& [name, setting] : changes.updates) {
    const nlohmann::json& json = setting.json();
    // Booleans become the texts true and false, and strings pass as they are. Values of other
    // types are skipped and so are not counted as applied changes.
    if (json.is_boolean())
      applied.settings.emplace_back(name, json.get<bool>() ? "true" : "false");
    else if (json.is_string())
      applied.settings.emplace_back(name, json.get<std::string>());
  }
}

}  // namespace

// Accepts an entry whole or not at all: one window that is not a list, or one address that is not
// a string, rejects the device's entry. A missing name does not.
std::optional<DeviceTabs> read_device_tabs_entry(const Entry& entry) {
  if (!entry.v) return std::nullopt;
  const nlohmann::json& value = entry.v->json();
  if (!value.is_object()) return std::nullopt;
  auto windows = value.find("windows");
  if (windows == value.end() || !windows->is_array()) return std::nullopt;
  DeviceTabs tabs;
  for (const auto& window : *windows) {
    if (!window.is_array()) return std::nullopt;
    std::vector<std::string> urls;
    for (const auto& url : window) {
      if (!url.is_string()) return std::nullopt;
      urls.push_back(url.get<std::string>());
    }
    tabs.windows.push_back(std::move(urls));
  }
  auto name = value.find("name");
  // Another device wrote the name: the account page shows it cleaned, like a listed request's.
  tabs.name = clean_listed_device_name(
      name != value.end() && name->is_string() ? name->get_ref<const std::string&>() : std::string_view(),
      "Another device");
  // The time is the entry's own, not a field of the value; the list of devices is sorted by it.
  tabs.time = entry.t;
  return tabs;
}

std::vector<DeviceTabs> collect_other_device_tabs(const EntryMap& tabs, std::string_view own_device_id) {
  std::vector<DeviceTabs> out;
  for (const auto& [device, entry] : tabs) {
    if (device == own_device_id) continue;
    if (auto read = read_device_tabs_entry(entry)) out.push_back(std::move(*read));
  }
  return out;
}

AppliedRound apply_sync_round_result(SyncController& controller, const SyncRoundResult& result,
                                     const std::optional<AccountState>& account, const Prefs& prefs,
                                     const Storage& storage) {
  // Cleared before the account check, so a result for a previous account still ends the round.
  controller.busy = false;
  AppliedRound applied;
  if (!account || hash_current_account(controller, *account) != result.account_key) return applied;
  const std::string host = sync_service_host(*account);
  // A copy, since the state is overwritten below and compared with this one at the end.
  const SyncState previous = controller.state;

  if (!result.outcome) {
    const SyncError& error = result.outcome.error();
    // Needing a key is not counted as a failure, so it neither raises the backoff nor sets
    // retry_at.
    if (auto* needs = std::get_if<sync_error::NeedsKey>(&error)) {
      // The controller already holds an entered key, so the state goes to Idle instead of asking
      // for one again.
      if (controller.entered_key)
        controller.state = sync_state::Idle{};
      else
        controller.state =
            sync_state::NeedsKey{needs->reset_elsewhere && !result.key_entered, result.key_entered};
    } else {
      record_failure(controller, error);
    }
  } else {
    const RoundOutcome& outcome = *result.outcome;
    // Static because the lambda returns a reference; a collection missing from the round is then
    // treated as one without entries.
    static const EntryMap empty;
    auto base = [&](std::string_view name) -> const EntryMap& {
      auto it = outcome.bases.find(name);
      return it == outcome.bases.end() ? empty : it->second;
    };
    apply_settings(base(kSettingsCollection), result.snapshot.settings, prefs, applied);
    std::uint64_t count = applied.settings.size();
    apply_bookmarks(base(kBookmarksCollection), result.snapshot.bookmarks, storage, applied, count);
    // A round that neither sent nor applied anything adds no line.
    if (outcome.pushed != 0 || count != 0)
      applied.lines.push_back(
          fmt::format("Synced your cloud profile with {}: sent {} encrypted update(s), applied {} change(s) "
                      "from your other "
                      "devices",
                      host, outcome.pushed, count));

    controller.other_devices = collect_other_device_tabs(base(kTabsCollection), controller.device.id);
    // Newest first; the stable sort leaves devices with equal times in key order.
    std::stable_sort(controller.other_devices.begin(), controller.other_devices.end(),
                     [](const DeviceTabs& a, const DeviceTabs& b) { return a.time > b.time; });
    if (outcome.new_key) {
      controller.shown_code = std::string(secret_text(format_recovery_code(*outcome.new_key)));
      controller.shown_code_is_new = true;
    }
    // Saved after the changes were applied, so a stop before this point leaves the older saved
    // state in place. The time saved is the round's start, not its end.
    save_sync_state(controller.sync_folder, result.account_key, State{outcome.bases, result.started_at});
    // The record is written only when the account differs from the last one, not after each round.
    if (controller.device.last_account != result.account_key) {
      controller.device.last_account = result.account_key;
      save_device_record(controller.sync_folder, controller.device);
    }
    // The profile opens here now: a key request has served its purpose.
    if (auto request = std::exchange(controller.key_request, std::nullopt)) {
      // The request has left the controller, so its worker is told to stop. If its answer was not
      // what unlocked the profile, its record may still be on the service and is deleted below.
      request->cancel->store(true);
      if (std::holds_alternative<key_request_status::Received>(request->status))
        applied.lines.push_back(
            fmt::format("Unlocked your cloud profile with {} on this device, with the recovery code your "
                        "other device sent",
                        host));
      else if (request->pairing_id)
        spawn_pairing_delete(controller, *account, *request->pairing_id);
    }
    controller.state = sync_state::Synced{};
    controller.last_sync = result.started_at;
    // The next failure starts again from the shortest wait.
    controller.failures_in_row = 0;
    controller.retry_at = 0;
  }

  // A result that leaves the state equal to the one before it adds no line. Synced is left out
  // because a successful round has its own line above.
  if (controller.state != previous && !std::holds_alternative<sync_state::Synced>(controller.state))
    applied.lines.push_back(fmt::format("Cloud profile with {}: {}", host, describe(controller.state)));
  return applied;
}

}  // namespace velmorin
