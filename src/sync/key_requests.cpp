/*
 * Carries both sides of handing over the sync key. On the asking device, start_key_request stores
 * a one-time key pair with its cancel flag in the controller and hands the request body to a
 * worker, and wait_for_key_answer turns repeated polls into one final answer. On a device that
 * holds the key, listed requests become rows, and approving or declining a row marks it as being
 * answered before a worker sends the outcome. The controller is the shared state between these
 * calls; workers get copies or moved values of what they need, plus the shared cancel flag.
 */
#include "sync/key_requests.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/encoding.h"
#include "sync/crypto.h"
#include "sync/device_name.h"
#include "sync/sync_controller.h"
#include "sync/sync_files.h"

namespace velmorin {
namespace {

// A row that is already being answered counts as not found. The pointer leads into `rows` and is
// valid only until that vector changes.
PairRequestRow* find_open_row(std::vector<PairRequestRow>& rows, std::string_view id) {
  auto it =
      std::ranges::find_if(rows, [&](const PairRequestRow& row) { return row.id == id && !row.answering; });
  return it == rows.end() ? nullptr : &*it;
}

// The answer that ends the wait, or none with the pause before the next poll.
std::optional<KeyAnswer> answer_after_poll(const ProfileResult<PairingState>& polled, bool& error_seen,
                                           std::uint64_t now, std::uint64_t deadline, std::uint64_t& pause) {
  // The usual pause; the busy case below replaces it.
  pause = kKeyAnswerPollPause;
  if (polled) {
    if (const auto* sealed = std::get_if<pairing_state::Sealed>(&*polled))
      return KeyAnswer(key_answer::Sealed{sealed->sealed});
    // Seeing the request still waiting clears an earlier failure, so a later disappearance is
    // judged by the time left again.
    if (std::holds_alternative<pairing_state::Waiting>(*polled)) {
      error_seen = false;
      return std::nullopt;
    }
    // Right after a failed poll the request may have been answered and
    // consumed meanwhile; then it is merely gone, not refused.
    if (error_seen) return KeyAnswer(key_answer::Gone{});
    // With a deadline of 600000, a request gone at 580000 was declined (595000 is below it), while
    // one gone at 585000 or later has expired.
    if (now + kDeclineMargin < deadline) return KeyAnswer(key_answer::Declined{});
    return KeyAnswer(key_answer::Expired{});
  }
  const ProfileError& error = polled.error();
  // These failures may pass, so polling goes on after the usual pause, but the next answer has to
  // be read with the doubt noted above.
  if (std::holds_alternative<profile_error::Unreachable>(error) ||
      std::holds_alternative<profile_error::Unexpected>(error)) {
    error_seen = true;
    return std::nullopt;
  }
  // The service's wait is in seconds, the pause in milliseconds: 20 gives 20000, 1 gives 1000 and
  // is raised to 3000, and no value gives 15000. `error_seen` stays as it was.
  if (const auto* busy = std::get_if<profile_error::Busy>(&error)) {
    pause =
        busy->retry_after ? std::max(*busy->retry_after * 1000, kKeyAnswerPollPause) : kKeyAnswerBusyPause;
    return std::nullopt;
  }
  // Other errors, such as an expired sign-in or too many pairings, end the wait.
  return KeyAnswer(key_answer::Failed{error});
}

}  // namespace

void start_key_request(SyncController& controller, const AccountState& account, PostPairingEvent post) {
  drop_key_request(controller);
  KeyRequest request;
  // The stored request and its worker carry the same number, and each new request gets another
  // one.
  request.serial = ++controller.pairing_serial;
  request.keys = make_key_request_keys();
  JsonValue body = JsonValue::object();
  body["kind"] = "request";
  body["device"] = normalize_device_name(make_device_label());
  // Only the public half enters the body; the secret half stays in the controller's request, where
  // it is needed to open the answer.
  body["pub"] = encode_base64url(request.keys.public_key);
  // Taken before `request` is moved from. The copy refers to the same flag that drop_key_request
  // sets.
  auto cancel = request.cancel;
  const std::uint64_t serial = request.serial;
  controller.key_request = std::move(request);
  auto start = prepare_pairing_worker(controller, account);
  if (!start) return;
  spawn_key_request_worker(std::move(post), std::move(*start), std::move(body), std::move(cancel), serial);
}

void drop_key_request(SyncController& controller) {
  // The slot is emptied first; the worker's own reference keeps the flag alive after the request
  // is gone.
  auto request = std::exchange(controller.key_request, std::nullopt);
  if (request) request->cancel->store(true);
}

// Cancellation is checked before the first poll and after each sleep, not between a poll and its
// result, so an answer that arrives during a cancel is still returned.
KeyAnswer wait_for_key_answer(const KeyAnswerPoll& poll, std::uint64_t deadline,
                              const std::atomic<bool>& cancel, const KeyAnswerSleep& sleep,
                              const PairingClock& now) {
  if (cancel.load()) return key_answer::Cancelled{};
  bool error_seen = false;
  for (;;) {
    if (now() >= deadline) return key_answer::Expired{};
    std::uint64_t pause = 0;
    if (auto answer = answer_after_poll(poll(), error_seen, now(), deadline, pause))
      return std::move(*answer);
    // The clock is read again because the poll may have blocked for long. The test keeps the
    // unsigned subtraction from wrapping, and the sleep is cut to the time left: at 598000 with a
    // deadline of 600000, a pause of 3000 becomes 2000.
    const std::uint64_t at = now();
    if (at < deadline) sleep(std::min(pause, deadline - at));
    if (cancel.load()) return key_answer::Cancelled{};
  }
}

bool is_pair_request_poll_due(const SyncController& controller, const std::optional<AccountState>& account,
                              std::uint64_t now) {
  // Needs a nonzero last sync, and `poll_busy` keeps a second poll from starting beside a running
  // one.
  if (!is_sync_service_available(account) || controller.last_sync == 0 || controller.poll_busy) return false;
  const bool syncing = std::holds_alternative<sync_state::Syncing>(controller.state) ||
                       std::holds_alternative<sync_state::Synced>(controller.state);
  return syncing && now >= controller.next_poll_at;
}

void start_pair_request_poll(SyncController& controller, const AccountState& account, PostPairingEvent post) {
  auto start = prepare_pairing_worker(controller, account);
  // Without a service or token no poll runs, and none is marked busy.
  if (!start) return;
  controller.poll_busy = true;
  spawn_pair_request_poll_worker(std::move(post), std::move(*start));
}

std::vector<PairRequestRow> describe_pair_requests(const std::vector<PairRequest>& listed,
                                                   const std::set<std::string>& answering_ids) {
  std::vector<PairRequestRow> rows;
  for (const PairRequest& request : listed) {
    // An accepted id later becomes part of a request path, so one of another form is dropped here.
    if (!is_valid_pairing_id(request.id)) continue;
    auto key = decode_key_base64url(request.pub);
    if (!key) continue;
    PublicKey public_key;
    std::copy(key->bytes.begin(), key->bytes.end(), public_key.begin());
    // The code is computed from the decoded key, while the row keeps the key as text, the form
    // seal_key_answer takes at approval.
    rows.push_back(PairRequestRow{request.id, clean_listed_device_name(request.device, "A new device"),
                                  request.pub, derive_pairing_code(public_key),
                                  answering_ids.contains(request.id)});
  }
  return rows;
}

// An empty result means there is nothing to show, not that the approval was sent: it is also
// returned when the row is gone or already being answered.
std::optional<std::string> approve_pair_request(SyncController& controller, const AccountState& account,
                                                const std::string& request_id, PostPairingEvent post) {
  auto code = load_recovery_code(controller, account);
  PairRequestRow* row = find_open_row(controller.requests, request_id);
  if (!row) return std::nullopt;
  if (!code) return "This device doesn't have the cloud profile's key";
  // Sealing happens here, so the worker receives the sealed form and not the recovery code.
  auto sealed = seal_key_answer(row->id, row->pub, secret_text(*code));
  if (!sealed) {
    // The text is built before the row is removed, because `row` points into the vector that
    // removal changes.
    std::string text =
        fmt::format("Couldn't approve {}: {}", row->device, pairing_error_to_string(sealed.error()));
    remove_pair_request(controller.requests, request_id);
    return text;
  }
  // From here find_open_row skips the row, so a second approval or a decline of the same id does
  // nothing.
  row->answering = true;
  JsonValue sealed_value = JsonValue(serialize_sealed_request(*sealed));
  auto start = prepare_pairing_worker(controller, account);
  if (!start) return std::nullopt;
  spawn_pair_approve_worker(std::move(post), std::move(*start), request_id, std::move(sealed_value));
  return std::nullopt;
}

void decline_pair_request(SyncController& controller, const AccountState& account,
                          const std::string& request_id, PostPairingEvent post) {
  PairRequestRow* row = find_open_row(controller.requests, request_id);
  if (!row) return;
  // Blocks a later approval of the same row, just as approving blocks a decline.
  row->answering = true;
  auto start = prepare_pairing_worker(controller, account);
  if (!start) return;
  spawn_pair_decline_worker(std::move(post), std::move(*start), request_id);
}

// Removes the row whether or not it is being answered; an unknown id changes nothing.
void remove_pair_request(std::vector<PairRequestRow>& rows, std::string_view id) {
  std::erase_if(rows, [&](const PairRequestRow& row) { return row.id == id; });
}

std::vector<std::string> collect_pair_request_ids(const std::vector<PairRequestRow>& rows) {
  std::vector<std::string> ids;
  for (const PairRequestRow& row : rows) ids.push_back(row.id);
  return ids;
}

}  // namespace velmorin
