/*
 * Runs one sync round against the cloud profile, from the key check to the merged collections, and
 * posts the result. run_sync_round_thread loads the key and the last saved state, runs the round
 * with the token it was given and, if the sign-in has expired, runs it with a renewed one.
 * run_sync_round settles the key first, as the collections are opened and sealed with it, then
 * works out local changes against the saved bases and merges one collection after another. A
 * collection is written with the etag of the version it was merged from, and a lost race means
 * fetching and merging again.
 */
#include "sync/sync_round.h"

#include <fmt/format.h>

#include "base/overloaded.h"
#include "sync/crypto.h"
#include "sync/sync_files.h"

namespace velmorin {
namespace {

// A write that meets a newer version is tried again at once, this many times in all.
constexpr int kAttempts = 4;

using RoundResult = std::expected<RoundOutcome, SyncError>;

std::unexpected<SyncError> remote(ProfileError error) {
  return std::unexpected<SyncError>(sync_error::Remote{std::move(error)});
}
std::unexpected<SyncError> data(CloudDataError error) {
  return std::unexpected<SyncError>(sync_error::Data{error});
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Step A: the key that opens this cloud profile, claiming an empty profile when needed.
std::expected<std::pair<SecretKey, bool>, SyncError> settle_key(const CollectionStore& store,
                                                                std::optional<SecretKey> key,
                                                                const SaveSyncKey& save_key) {
  bool made = false;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto fetched = store.get_collection(kKeyCheckItem);
    if (!fetched) return remote(std::move(fetched).error());
    if (*fetched) {
      auto envelope = parse_envelope((*fetched)->body);
      if (!envelope) return data(CloudDataError::Damaged);
      // The profile is already claimed and this device has no key, so a person must supply one; a
      // newly made key could not open the existing data.
      if (!key) return std::unexpected<SyncError>(sync_error::NeedsKey{false});
      auto checked = verify_key_check(*key, *envelope);
      if (checked) return std::pair{*key, made};
      // A key that doesn't match is told apart from having none, because the person then needs a
      // different recovery code.
      if (checked.error() == CloudDataError::DifferentKey)
        return std::unexpected<SyncError>(sync_error::NeedsKey{true});
      return data(checked.error());
    }
    if (!key) {
      key = random_secret_key();
      made = true;
      // The key is on the device before the cloud profile is claimed with it.
      if (!save_key(*key)) return std::unexpected<SyncError>(sync_error::KeyStore{});
    }
    // No etag is given because the fetch found no item. If another device claims the profile in
    // between, the outcome isn't Stored and the next pass checks this key against that device's
    // item.
    auto put = store.put_collection(kKeyCheckItem, serialize_envelope(seal_key_check(*key)), std::nullopt);
    if (!put) return remote(std::move(put).error());
    if (*put == PutOutcome::Stored) return std::pair{*key, made};
  }
  return std::unexpected<SyncError>(sync_error::Conflict{});
}

struct LocalCollection {
  std::string_view name;
  EntryMap entries;
  std::uint64_t tombstone_cutoff = 0;  // bookmarks only
  std::uint64_t stale_cutoff = 0;      // tabs only
};

std::expected<EntryMap, SyncError> open_remote(const SecretKey& key, std::string_view name,
                                               const FetchedCollection& fetched) {
  auto envelope = parse_envelope(fetched.body);
  if (!envelope) return data(CloudDataError::Damaged);
  auto opened = open_envelope(key, name, *envelope);
  if (!opened) return data(opened.error());
  auto plain = parse_plain(secret_text(*opened));
  if (!plain) return data(CloudDataError::Damaged);
  // Refused before merging, because an upload would rewrite the data under this older schema
  // number.
  if (plain->schema > kPlainSchemaVersion) return data(CloudDataError::NewerVersion);
  return std::move(plain->entries);
}

// Step C for one collection: gives the merged entries and whether they were written.
std::expected<std::pair<EntryMap, bool>, SyncError> sync_collection(const CollectionStore& store,
                                                                    const SecretKey& key,
                                                                    const LocalCollection& local) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto fetched = store.get_collection(local.name);
    if (!fetched) return remote(std::move(fetched).error());
    EntryMap remote_entries;
    std::optional<std::string> etag;
    if (*fetched) {
      auto opened = open_remote(key, local.name, **fetched);
      if (!opened) return std::unexpected(opened.error());
      remote_entries = std::move(*opened);
      etag = (*fetched)->etag;
    }
    EntryMap merged = merge_entry_maps(local.entries, remote_entries);
    // Both purges come before the comparison, so that dropping an old entry counts as a change and
    // is uploaded.
    if (local.name == kTabsCollection) purge_stale_tab_entries(merged, local.stale_cutoff);
    if (local.name == kBookmarksCollection) purge_bookmark_tombstones(merged, local.tombstone_cutoff);
    // Nothing to upload. This covers a first round without local entries too: both maps are empty
    // and no collection is created.
    if (merged == remote_entries) return std::pair{std::move(merged), false};

    std::string plain = serialize_plain(Plain{kPlainSchemaVersion, merged});
    Envelope sealed = seal_envelope(key, local.name, bytes_of(plain));
    auto put = store.put_collection(local.name, serialize_envelope(sealed), etag);
    if (!put) return remote(std::move(put).error());
    // On any other outcome the loop fetches again, so the next merge starts from the newer version
    // instead of overwriting it.
    if (*put == PutOutcome::Stored) return std::pair{std::move(merged), true};
  }
  return std::unexpected<SyncError>(sync_error::Conflict{});
}

// The result refers into state or to the shared empty map, so state must outlive its use.
const EntryMap& base_of(const std::optional<State>& state, std::string_view name) {
  static const EntryMap empty;
  if (!state) return empty;
  auto it = state->bases.find(name);
  return it == state->bases.end() ? empty : it->second;
}

// Stops at 0 because the unsigned subtraction would wrap: now 100 with age 250 gives 0, not a time
// far in the future.
std::uint64_t cutoff(std::uint64_t now, std::uint64_t age) {
  return now < age ? 0 : now - age;
}

bool is_sign_in_expired(const RoundResult& result) {
  if (result) return false;
  auto* failed = std::get_if<sync_error::Remote>(&result.error());
  return failed && std::holds_alternative<profile_error::SignInExpired>(failed->error);
}

}  // namespace

std::string fmt_sync_error(const SyncError& error) {
  return std::visit(
      Overloaded{
          [](const sync_error::NeedsKey& e) -> std::string {
            return e.reset_elsewhere
                       ? "the cloud profile was reset on another device; enter its new recovery code"
                       : "enter your recovery code to unlock the cloud profile";
          },
          [](const sync_error::Remote& e) { return fmt_profile_error(e.error); },
          [](const sync_error::Data& e) { return std::string(cloud_data_error_text(e.error)); },
          [](const sync_error::Conflict&) -> std::string {
            return "other devices are syncing; trying again shortly";
          },
          [](const sync_error::KeyStore&) -> std::string {
            return "this device could not store the sync key";
          },
      },
      error);
}

RoundResult run_sync_round(const CollectionStore& store, std::optional<SecretKey> key,
                           const SaveSyncKey& save_key, const std::optional<State>& state,
                           const SyncSnapshot& snapshot, std::string_view device_id, std::uint64_t now) {
  auto settled = settle_key(store, std::move(key), save_key);
  if (!settled) return std::unexpected(settled.error());
  const auto& [round_key, made] = *settled;

  const EntryMap& settings_base = base_of(state, kSettingsCollection);
  const EntryMap& bookmarks_base = base_of(state, kBookmarksCollection);
  const EntryMap& tabs_base = base_of(state, kTabsCollection);
  ValueMap local_tabs;
  if (snapshot.tabs) local_tabs.emplace(std::string(device_id), *snapshot.tabs);

  // The local side of all three collections is worked out before the first of them is fetched.
  // Each is compared with its own base, which is what lets a deleted item be told from one this
  // device never had.
  const LocalCollection collections[] = {
      {kSettingsCollection,
       diff_local_settings(settings_base,
                           select_synced_settings(snapshot.settings, snapshot.defaults, settings_base),
                           device_id, snapshot.settings_time, now)},
      {kBookmarksCollection, diff_local_bookmarks(bookmarks_base, snapshot.bookmarks, device_id, now),
       cutoff(now, kBookmarkTombstoneMaxAgeMs)},
      {kTabsCollection, diff_local_tabs(tabs_base, local_tabs, device_id, now), 0,
       cutoff(now, kTabEntryMaxAgeMs)},
  };

  RoundOutcome outcome;
  for (const LocalCollection& local : collections) {
    auto synced = sync_collection(store, round_key, local);
    // A failure drops the whole outcome, bases included, though collections earlier in the order
    // may already be written. The next round then compares with the older bases.
    if (!synced) return std::unexpected(synced.error());
    if (synced->second) ++outcome.pushed;
    outcome.bases.emplace(std::string(local.name), std::move(synced->first));
  }
  if (made) outcome.new_key = round_key;
  return outcome;
}

void run_sync_round_thread(SyncRoundRequest request) {
  const std::uint64_t now = sync_now_ms();
  // A key entered for this round goes before the stored one, which may no longer fit the cloud
  // profile.
  std::optional<SecretKey> key = request.entered_key;
  if (!key) key = load_sync_key(request.sync_folder, request.account_key);
  const std::optional<State> state = load_sync_state(request.sync_folder, request.account_key);
  const SaveSyncKey save_key = [&](const SecretKey& made) {
    return store_sync_key(request.sync_folder, request.account_key, made);
  };

  auto run_remote = [&](const std::string& access_token) -> RoundResult {
    ProfileClient client(request.service_url, access_token);
    const CollectionStore store = client.as_store();
    if (!request.reset)
      return run_sync_round(store, key, save_key, state, request.snapshot, request.device_id, now);
    // A reset deletes the collections and then passes on neither key nor state, so a new key is
    // made and local data is compared with empty bases. A repeat with a renewed token does the
    // same again.
    if (auto deleted = store.delete_collections(); !deleted) return remote(std::move(deleted).error());
    return run_sync_round(store, std::nullopt, save_key, std::nullopt, request.snapshot, request.device_id,
                          now);
  };

  // An expiry of 0 is a lifetime nobody told us: the token is used until the service refuses it.
  const bool fresh = request.token.expires_at == 0 || request.token.expires_at > now / 1000 + 60;
  std::optional<SyncToken> refreshed;
  RoundResult outcome = std::unexpected<SyncError>(sync_error::Remote{profile_error::SignInExpired{}});
  // The token's expiry is in seconds and now is in milliseconds: at 1000000 ms a token must expire
  // at 1061 or later to be tried, which leaves the round a minute.
  if (fresh) outcome = run_remote(request.token.access_token);
  // The token is renewed at most once, and the outcome of that second run stands even if the
  // service refuses it too.
  if (!fresh || is_sign_in_expired(outcome)) {
    refreshed = request.refresh ? request.refresh() : std::nullopt;
    if (refreshed)
      outcome = run_remote(refreshed->access_token);
    else
      outcome = std::unexpected<SyncError>(sync_error::Remote{profile_error::SignInExpired{}});
  }

  // Stored only after success, when settle_key has found that the key fits the profile or has
  // claimed an empty one with it, so a key that doesn't fit never replaces the stored one. In a
  // reset the entered key is not used, and save_key has already stored the new one.
  if (outcome && !request.reset && request.key_entered && request.entered_key)
    // Not reported: the round succeeded, and the next one asks for the code again if it is missing.
    (void)store_sync_key(request.sync_folder, request.account_key, *request.entered_key);

  // The renewed token goes back even when the round failed, so that the sign-in can still take it
  // over.
  auto result = std::make_unique<SyncRoundResult>(
      SyncRoundResult{std::move(refreshed), std::move(request.account_key), std::move(outcome),
                      std::move(request.snapshot), now, request.key_entered});
  if (request.post) request.post(std::move(result));
}

}  // namespace velmorin
