/*
 * Runs the pairing calls to the cloud service on threads of their own and posts their outcomes to
 * the UI thread as events. prepare_pairing_worker packs the address, token and refresher into an
 * owned start value, which a spawn function then moves into its thread. The service call works on
 * the context in that value, and post_pairing_event reads a renewed token from the same context,
 * so an event has to be posted after the call whose renewal it should carry. The key request makes
 * several calls on one context and is the one worker with a cancel flag.
 */
#include "sync/pairing_workers.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/clock.h"
#include "base/thread.h"
#include "sync/key_requests.h"
#include "sync/snapshot.h"
#include "sync/sync_controller.h"

namespace velmorin {
namespace {

// The clock value is signed; a time before 1970, say -5, becomes 0 here instead of wrapping to a
// huge unsigned number.
std::uint64_t now_seconds() {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(unix_now_seconds(), 0));
}

// Reads the time anew for each call, because a key request can go on calling until its deadline
// and a time taken at its start would grow stale.
template <class Call>
auto call_service(ServiceContext& context, Call&& call) {
  return call_profile_service(context, now_seconds(), std::forward<Call>(call));
}

// Reports the creation, good or bad, and then waits for the answer on the same thread. start is
// taken by value because the calling lambda is not mutable and holds it const, while the service
// calls need a context they can change.
void run_key_request_thread(const PostPairingEvent& post, PairingWorkerStart start, const JsonValue& body,
                            const std::shared_ptr<std::atomic<bool>>& cancel, std::uint64_t serial) {
  ServiceContext& context = start.context;
  auto created =
      call_service(context, [&](const ProfileClient& client) { return create_pairing(client, body); });
  // The result is copied into the event, not moved, since its id and lifetime are still needed
  // below.
  post_pairing_event(post, start.account_key, pairing_activity::RequestCreated{serial, created}, context);
  if (!created) return;
  // The lifetime is scaled to milliseconds to match sync_now_ms: 600 adds 600000. It counts from
  // the moment the creation call returned, by this device's clock.
  const std::uint64_t deadline = sync_now_ms() + created->expires_in * 1000;
  KeyAnswer answer = wait_for_key_answer(
      [&] {
        return call_service(context, [&](const ProfileClient& c) { return get_pairing(c, created->id); });
      },
      deadline, *cancel, [&](std::uint64_t ms) { sleep_until_or_flag(*cancel, ms); }, &sync_now_ms);
  // A cancelled wait posts nothing; every other ending, failure and expiry included, is reported
  // with the serial that tells the UI thread which request it belongs to.
  if (std::holds_alternative<key_answer::Cancelled>(answer)) return;
  post_pairing_event(post, start.account_key, pairing_activity::RequestAnswered{serial, std::move(answer)},
                     context);
}

}  // namespace

std::optional<PairingWorkerStart> prepare_pairing_worker(const SyncController& controller,
                                                         const AccountState& account) {
  auto base_url = sync_service_url(account);
  auto account_key = hash_current_account(controller, account);
  const SyncSignIn& hooks = controller.sign_in;
  // An unset hook counts as having no token, so the check below refuses the start.
  auto token = hooks.current_token ? hooks.current_token(account) : std::nullopt;
  if (!base_url || !account_key || !token) return std::nullopt;
  PairingWorkerStart start;
  start.context.token = std::move(*token);
  // A missing refresher does not stop the worker; it starts with the current token alone.
  if (hooks.make_refresher) start.context.refresh = hooks.make_refresher(account);
  start.context.base_url = std::move(*base_url);
  start.account_key = std::move(*account_key);
  return start;
}

// The renewed token is copied out of the context, which stays intact for the later calls and the
// second event of a key request.
void post_pairing_event(const PostPairingEvent& post, const std::string& account_key,
                        PairingActivity activity, const ServiceContext& context) {
  auto event =
      std::make_unique<PairingEvent>(PairingEvent{context.refreshed, std::move(activity), account_key});
  // A loop that has ended drops the event: the browser is quitting.
  (void)post(std::move(event));
}

// Measures against a fixed end time, so the steps do not add up their own delays. For 600 ms the
// sleeps are about 250, 250 and 100; a flag set meanwhile is noticed after the current step, and
// one set beforehand means no sleep at all.
void sleep_until_or_flag(const std::atomic<bool>& flag, std::uint64_t ms) {
  const auto until = std::chrono::system_clock::now() + std::chrono::milliseconds(ms);
  while (!flag.load()) {
    const auto left = until - std::chrono::system_clock::now();
    if (left <= std::chrono::milliseconds::zero()) return;
    std::this_thread::sleep_for(
        std::min<std::chrono::system_clock::duration>(left, std::chrono::milliseconds(250)));
  }
}

// The thread holds its own share of the cancel flag, so the flag outlives a key request that the
// UI thread has already dropped or replaced.
void spawn_key_request_worker(PostPairingEvent post, PairingWorkerStart start, JsonValue body,
                              std::shared_ptr<std::atomic<bool>> cancel, std::uint64_t serial) {
  start_worker([post = std::move(post), start = std::move(start), body = std::move(body),
                cancel = std::move(cancel),
                serial] { run_key_request_thread(post, start, body, cancel, serial); });
}

void spawn_pair_request_poll_worker(PostPairingEvent post, PairingWorkerStart start) {
  start_worker([post = std::move(post), start = std::move(start)]() mutable {
    auto listed =
        call_service(start.context, [](const ProfileClient& c) { return list_pairing_requests(c); });
    post_pairing_event(post, start.account_key, pairing_activity::RequestsListed{std::move(listed)},
                       start.context);
  });
}

// The service call only borrows the id, which is then copied into the event so that the UI thread
// can match the outcome to its request.
void spawn_pair_approve_worker(PostPairingEvent post, PairingWorkerStart start, std::string request_id,
                               JsonValue sealed) {
  start_worker([post = std::move(post), start = std::move(start), id = std::move(request_id),
                sealed = std::move(sealed)]() mutable {
    auto stored = call_service(start.context,
                               [&](const ProfileClient& c) { return put_pairing_sealed(c, id, sealed); });
    post_pairing_event(post, start.account_key, pairing_activity::ApproveDone{id, std::move(stored)},
                       start.context);
  });
}

void spawn_pair_decline_worker(PostPairingEvent post, PairingWorkerStart start, std::string request_id) {
  start_worker([post = std::move(post), start = std::move(start), id = std::move(request_id)]() mutable {
    auto deleted = call_service(start.context, [&](const ProfileClient& c) { return delete_pairing(c, id); });
    post_pairing_event(post, start.account_key, pairing_activity::DeclineDone{id, std::move(deleted)},
                       start.context);
  });
}

// Ends once the creation is reported; unlike a key request, it does not wait for another device.
void spawn_add_device_offer_worker(PostPairingEvent post, PairingWorkerStart start, JsonValue body,
                                   std::uint64_t serial) {
  start_worker(
      [post = std::move(post), start = std::move(start), body = std::move(body), serial]() mutable {
        auto created =
            call_service(start.context, [&](const ProfileClient& c) { return create_pairing(c, body); });
        post_pairing_event(post, start.account_key,
                           pairing_activity::OfferCreated{serial, std::move(created)}, start.context);
      });
}

void spawn_offer_fetch_worker(PostPairingEvent post, PairingWorkerStart start, std::string offer_id,
                              std::uint64_t serial) {
  start_worker([post = std::move(post), start = std::move(start), id = std::move(offer_id),
                serial]() mutable {
    auto fetched = call_service(start.context, [&](const ProfileClient& c) { return get_pairing(c, id); });
    post_pairing_event(post, start.account_key, pairing_activity::OfferFetched{serial, std::move(fetched)},
                       start.context);
  });
}

// Takes a bare context because no event is posted that would need an account key. The outcome is
// discarded, so callers cannot learn whether the delete succeeded.
void spawn_pairing_delete_worker(ServiceContext context, std::string pairing_id) {
  start_worker([context = std::move(context), id = std::move(pairing_id)]() mutable {
    (void)call_service(context, [&](const ProfileClient& c) { return delete_pairing(c, id); });
  });
}

}  // namespace velmorin
