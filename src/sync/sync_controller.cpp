/*
 * Decides when a sync round may run, gathers what the round needs into one request and sends it to
 * a worker thread. The controller is plain state passed to free functions: should_push_round only
 * reads it, while prepare_sync_round marks it busy and takes out the one-time inputs. Those
 * inputs, an entered key and a reset wish, are left by unlock_with_recovery_code and
 * request_cloud_profile_reset, which also set the state to Idle so that it no longer holds back
 * the next check.
 */
#include "sync/sync_controller.h"

#include "base/thread.h"
#include "profile/profile_store_url.h"
#include "sync/recovery_code.h"
#include "sync/sync_files.h"

namespace velmorin {

std::string_view sync_state_name(const SyncState& state) {
  // Indexed by the variant's position, so the names must stay in the order of the alternatives in
  // SyncState.
  static constexpr std::string_view names[] = {"Off",      "Idle",         "Syncing", "Synced",
                                               "NeedsKey", "NeedsConsent", "Failed"};
  return names[state.index()];
}

SyncController create_sync_controller(const std::filesystem::path& sync_folder) {
  SyncController controller;
  controller.sync_folder = sync_folder;
  controller.device = load_or_create_device_record(sync_folder);
  return controller;
}

SyncController open_sync_controller() {
  return create_sync_controller(resolve_sync_folder());
}

std::optional<std::string> sync_service_url(const AccountState& account) {
  return resolve_profile_store_url(static_cast<std::size_t>(account.issuer.kind));
}

bool is_sync_service_available(const std::optional<AccountState>& account) {
  return account && sync_service_url(*account).has_value();
}

std::optional<std::string> hash_current_account(const SyncController& controller,
                                                const AccountState& account) {
  if (!controller.sign_in.issuer_base_url) return std::nullopt;
  // An account without an id is named by its email instead.
  return hash_sync_account(controller.sign_in.issuer_base_url(account),
                           account.id.empty() ? account.email : account.id);
}

void take_renewed_token(SyncController& controller, const std::optional<AccountState>& account,
                        const std::optional<SyncToken>& renewed, const std::string& account_key) {
  if (renewed && account && controller.sign_in.take_refreshed &&
      hash_current_account(controller, *account) == account_key)
    controller.sign_in.take_refreshed(*renewed);
}

bool should_push_round(const SyncController& controller, const std::optional<AccountState>& account,
                       const std::string& fingerprint, bool on_focus, std::uint64_t now) {
  if (!account || controller.busy) return false;
  if (!sync_service_url(*account)) return false;
  if (std::holds_alternative<sync_state::NeedsKey>(controller.state) ||
      std::holds_alternative<sync_state::NeedsConsent>(controller.state))
    return false;
  // Held at 0 when the system clock was set back, as the unsigned difference would wrap and make a
  // round look long overdue.
  const std::uint64_t elapsed = now > controller.last_round_start ? now - controller.last_round_start : 0;
  // After a failure both waits must be over, and neither focus nor changed data shortens them.
  if (std::holds_alternative<sync_state::Failed>(controller.state))
    return elapsed >= kSyncAfterFailure && now >= controller.retry_at;
  // With the last start at 1000000, any check from 1300000 on starts a round, and one on focus
  // from 1060000 on; before that only a changed fingerprint does.
  if (elapsed >= kSyncEvery || (on_focus && elapsed >= kSyncOnFocusAfter)) return true;
  return controller.last_fingerprint != fingerprint;
}

std::optional<SyncRoundRequest> prepare_sync_round(SyncController& controller, const AccountState& account,
                                                   SyncSnapshot snapshot,
                                                   std::function<void(std::unique_ptr<SyncRoundResult>)> post,
                                                   std::uint64_t now) {
  auto service_url = sync_service_url(account);
  if (!service_url) {
    controller.state = sync_state::Off{};
    return std::nullopt;
  }
  if (controller.busy) return std::nullopt;
  auto account_key = hash_current_account(controller, account);
  auto token = controller.sign_in.current_token ? controller.sign_in.current_token(account) : std::nullopt;
  if (!account_key || !token) return std::nullopt;
  // Data synced with one account must not flow unasked into another. With last_account "a" and the
  // current key "b", only merge_approved "b" lets the round start; a device without a last_account
  // needs no approval.
  const bool allowed = !controller.device.last_account || controller.device.last_account == *account_key ||
                       controller.merge_approved == *account_key;
  if (!allowed) {
    controller.state = sync_state::NeedsConsent{};
    return std::nullopt;
  }
  // From here on a request is certain to be returned. Whoever handles the posted result has to
  // clear busy, or later calls are turned away.
  controller.busy = true;
  controller.state = sync_state::Syncing{};
  controller.last_round_start = now;
  SyncRoundRequest request;
  request.post = std::move(post);
  request.sync_folder = controller.sync_folder;
  request.account_key = std::move(*account_key);
  request.service_url = std::move(*service_url);
  request.device_id = controller.device.id;
  request.token = std::move(*token);
  if (controller.sign_in.make_refresher) request.refresh = controller.sign_in.make_refresher(account);
  request.snapshot = std::move(snapshot);
  // Taken out rather than copied, so that one round uses them up; the early returns above leave
  // both in place for a later call.
  request.entered_key = std::exchange(controller.entered_key, std::nullopt);
  request.key_entered = request.entered_key.has_value();
  request.reset = std::exchange(controller.reset_requested, false);
  return request;
}

void start_sync_round(SyncController& controller, const AccountState& account, SyncSnapshot snapshot,
                      std::function<void(std::unique_ptr<SyncRoundResult>)> post) {
  auto request = prepare_sync_round(controller, account, std::move(snapshot), std::move(post), sync_now_ms());
  if (!request) return;
  // The shared pointer keeps the closure copyable without copying the request and the key in it.
  start_worker([request = std::make_shared<SyncRoundRequest>(std::move(*request))]() mutable {
    run_sync_round_thread(std::move(*request));
  });
}

void request_cloud_profile_reset(SyncController& controller) {
  controller.reset_requested = true;
  controller.state = sync_state::Idle{};
}

bool unlock_with_recovery_code(SyncController& controller, std::string_view code) {
  auto key = parse_recovery_code(code);
  if (!key) {
    controller.state = sync_state::NeedsKey{false, true};
    return false;
  }
  // The checksum only shows that the code was typed correctly; whether the key opens this cloud
  // profile is found out in the round.
  controller.entered_key = std::move(*key);
  controller.state = sync_state::Idle{};
  return true;
}

std::optional<SecretBytes> load_recovery_code(const SyncController& controller, const AccountState& account) {
  auto account_key = hash_current_account(controller, account);
  if (!account_key) return std::nullopt;
  auto key = load_sync_key(controller.sync_folder, *account_key);
  if (!key) return std::nullopt;
  return format_recovery_code(*key);
}

}  // namespace velmorin
