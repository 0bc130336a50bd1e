/*
 * Runs the UI-thread side of adding a device: sealing this device's recovery code into an offer,
 * and opening a link to fetch another device's offer. Network work goes to workers. The controller
 * keeps a serial and a secret for each operation, and apply_pairing_event checks the serial before
 * it uses the secret. The take functions change controller state and return ids; their cancel and
 * abandon callers pass those ids to delete workers.
 */
#include "sync/add_device_offers.h"

#include "base/random.h"
#include "sync/key_requests.h"
#include "sync/pairing_crypto.h"
#include "sync/pairing_link.h"
#include "sync/snapshot.h"
#include "sync/sync_controller.h"

namespace velmorin {

// An empty return does not mean that an offer exists yet; it is also what a call gets while an
// earlier creation is pending. The offer appears in controller.offer once the OfferCreated event
// is applied.
std::optional<std::string> create_add_device_offer(SyncController& controller, const AccountState& account,
                                                   PostPairingEvent post) {
  if (controller.offer_pending) return std::nullopt;
  auto code = load_recovery_code(controller, account);
  if (!code) return "This device doesn't have the cloud profile's key";
  // Must run before offer_pending is set below, because cancelling clears that flag. It follows
  // the key check, so a device without the key keeps its state.
  cancel_add_device_offer(controller, account);
  const std::uint64_t serial = ++controller.pairing_serial;
  SecretKey secret;
  fill_random(secret.span());
  JsonValue body = JsonValue::object();
  body["kind"] = "offer";
  body["sealed"] = JsonValue(serialize_sealed_offer(seal_add_device_offer(secret, secret_text(*code))));
  controller.offer_pending = true;
  controller.offer_serial = serial;
  controller.offer_secret = secret;
  auto start = prepare_pairing_worker(controller, account);
  if (!start) return std::nullopt;
  spawn_add_device_offer_worker(std::move(post), std::move(*start), std::move(body), serial);
  return std::nullopt;
}

std::optional<std::string> take_cancelled_offer(SyncController& controller, std::uint64_t now) {
  // With the flag down, a creation still under way is treated as stale when its answer arrives.
  controller.offer_pending = false;
  auto offer = std::exchange(controller.offer, std::nullopt);
  // An offer counts as expired at exactly expires_at, and then no delete is requested.
  if (!offer || now >= offer->expires_at) return std::nullopt;
  return std::move(offer->pairing_id);
}

void cancel_add_device_offer(SyncController& controller, const AccountState& account) {
  if (auto id = take_cancelled_offer(controller, sync_now_ms()))
    spawn_pairing_delete(controller, account, *id);
}

std::vector<std::string> take_abandoned_pairings(SyncController& controller, std::uint64_t now) {
  std::vector<std::string> ids;
  if (auto offer_id = take_cancelled_offer(controller, now)) ids.push_back(std::move(*offer_id));
  auto request = std::exchange(controller.key_request, std::nullopt);
  if (!request) return ids;
  request->cancel->store(true);
  if (request->pairing_id && std::holds_alternative<key_request_status::Waiting>(request->status))
    ids.push_back(std::move(*request->pairing_id));
  return ids;
}

void abandon_pairings(SyncController& controller, const AccountState& account) {
  for (std::string& id : take_abandoned_pairings(controller, sync_now_ms()))
    spawn_pairing_delete(controller, account, std::move(id));
}

PairingLinkOutcome open_pairing_link(SyncController& controller, std::string_view link,
                                     const std::optional<AccountState>& account, PostPairingEvent post,
                                     std::uint64_t now) {
  auto parsed = parse_pairing_link(link);
  if (!parsed) return PairingLinkOutcome::NotALink;
  if (is_sync_service_available(account))
    return fetch_pairing_offer(controller, *account, parsed->offer_id, parsed->secret, std::move(post));
  // One link is kept at a time; a newer one replaces it.
  controller.link = PairingLink{std::move(parsed->offer_id), parsed->secret, now};
  return PairingLinkOutcome::Kept;
}

PairingLinkOutcome resume_pairing_link(SyncController& controller, const AccountState& account,
                                       PostPairingEvent post, std::uint64_t now) {
  // Checked before the link is taken, so an account without a service leaves the link kept.
  if (!sync_service_url(account)) return PairingLinkOutcome::NothingToResume;
  auto link = std::exchange(controller.link, std::nullopt);
  if (!link) return PairingLinkOutcome::NothingToResume;
  // The first test keeps the unsigned subtraction from wrapping if the clock went back. A link
  // opened at 1000000 still works at 1600000 and is dropped at 1600001.
  if (now > link->opened_at && now - link->opened_at > kKeptLinkLifetime)
    return PairingLinkOutcome::NothingToResume;
  return fetch_pairing_offer(controller, account, link->offer_id, link->secret, std::move(post));
}

PairingLinkOutcome fetch_pairing_offer(SyncController& controller, const AccountState& account,
                                       const std::string& offer_id, const SecretKey& secret,
                                       PostPairingEvent post) {
  if (load_recovery_code(controller, account)) return PairingLinkOutcome::AlreadyHasKey;
  const std::uint64_t serial = ++controller.pairing_serial;
  controller.fetch_pending = true;
  // A later fetch overwrites this serial, so the earlier fetch's result no longer matches and is
  // ignored.
  controller.fetch_serial = serial;
  controller.fetch_secret = secret;
  if (auto start = prepare_pairing_worker(controller, account))
    spawn_offer_fetch_worker(std::move(post), std::move(*start), offer_id, serial);
  return PairingLinkOutcome::Fetching;
}

void spawn_pairing_delete(const SyncController& controller, const AccountState& account,
                          std::string pairing_id) {
  auto start = prepare_pairing_worker(controller, account);
  if (!start) return;
  spawn_pairing_delete_worker(std::move(start->context), std::move(pairing_id));
}

}  // namespace velmorin
