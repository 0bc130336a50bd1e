/*
 * Turns each pairing worker's result into changes of the controller and a PairingOutcome for the
 * caller to act on. apply_pairing_event drops results of another account, then dispatches on the
 * activity's type to one of the apply overloads. Results for a key request, an offer or a fetch
 * must also carry the serial the controller currently holds; request rows are found by id instead.
 * A recovery code that arrives and unlocks sets run_round, and the sync round that follows does
 * the rest.
 */
#include "sync/apply_pairing_event.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/overloaded.h"
#include "sync/controller_lifecycle.h"
#include "sync/device_name.h"
#include "sync/key_requests.h"
#include "sync/pairing_crypto.h"
#include "sync/pairing_link.h"
#include "sync/recovery_code.h"
#include "sync/sync_controller.h"
#include "sync/sync_files.h"

namespace velmorin {
namespace {

namespace pa = pairing_activity;

// What the apply overloads share for one event. It refers to the caller's controller and account,
// so it must not outlive the call; the overloads fill in outcome, which is moved out at the end.
struct Applying {
  SyncController& controller;
  const AccountState& account;
  std::string host;
  std::uint64_t now;
  PairingOutcome outcome;
};

// Gives the fallback when the row has gone, for instance after a newer list replaced it. Callers
// must ask before they remove the row.
std::string row_device(const SyncController& controller, std::string_view id, std::string_view fallback) {
  auto it =
      std::ranges::find_if(controller.requests, [&](const PairRequestRow& row) { return row.id == id; });
  return it == controller.requests.end() ? std::string(fallback) : it->device;
}

// Makes a row answerable again after a failed approve or decline. Does nothing if the row is no
// longer listed.
void clear_answering(SyncController& controller, std::string_view id) {
  auto it =
      std::ranges::find_if(controller.requests, [&](const PairRequestRow& row) { return row.id == id; });
  if (it != controller.requests.end()) it->answering = false;
}

// Returns null for a result whose request was dropped or replaced. The pointer leads into
// controller.key_request, so it dangles once that is reset or reassigned.
KeyRequest* current_request(SyncController& controller, std::uint64_t serial) {
  if (!controller.key_request || controller.key_request->serial != serial) return nullptr;
  return &*controller.key_request;
}

void apply(Applying& a, pa::RequestCreated& created) {
  KeyRequest* request = current_request(a.controller, created.serial);
  if (!request) return;
  if (created.result) {
    // The id is needed later to open the answer and to delete the record if the request is
    // abandoned while waiting.
    request->pairing_id = created.result->id;
    request->status = key_request_status::Waiting{};
    a.outcome.activity_lines.push_back(fmt::format(
        "Asked your other devices for your cloud profile: sent {} a request from \u201c{}\u201d with a "
        "one-time public key (nothing secret)",
        a.host, normalize_device_name(make_device_label())));
  } else if (std::holds_alternative<profile_error::TooManyPairings>(created.result.error())) {
    request->status = key_request_status::TooManyWaiting{};
  } else {
    request->status = key_request_status::Failed{fmt_profile_error(created.result.error())};
  }
  a.outcome.refresh_account_page = true;
}

// Opens the sealed answer with the request's one-time key.
std::expected<SecretBytes, PairingError> open_answer(const KeyRequest& request, const JsonValue& sealed) {
  auto read = read_sealed_request_value(sealed);
  if (!read) return std::unexpected(PairingError::AnswerDoesNotOpen);
  // The answer is opened with this request's id as well as its keys, so the id must have been
  // stored by RequestCreated first.
  return open_key_answer(request.pairing_id.value_or(""), request.keys, *read);
}

void apply(Applying& a, pa::RequestAnswered& answered) {
  KeyRequest* request = current_request(a.controller, answered.serial);
  if (!request) return;
  // A cancelled request returns before the refresh flag is set, so nothing on screen changes. The
  // empty handler below is there because the visitor must cover every alternative.
  if (std::holds_alternative<key_answer::Cancelled>(answered.answer)) return;
  a.outcome.refresh_account_page = true;
  std::visit(
      Overloaded{
          [&](key_answer::Sealed& sealed) {
            auto opened = open_answer(*request, sealed.sealed);
            if (!opened) {
              const std::string text = pairing_error_to_string(opened.error());
              a.outcome.activity_lines.push_back(fmt::format(
                  "Your other device's answer from {} doesn't open on this device ({})", a.host, text));
              request->status = key_request_status::Failed{text};
              return;
            }
            // Set before unlocking and left in place on success: apply_sync_round_result looks for
            // Received to report that the other device's code unlocked the profile. A code that
            // does not unlock overwrites it with Failed.
            request->status = key_request_status::Received{};
            if (unlock_with_recovery_code(a.controller, secret_text(*opened)))
              a.outcome.run_round = true;
            else
              request->status =
                  key_request_status::Failed{"the other device sent something that isn't a recovery code"};
          },
          [&](key_answer::Declined) { request->status = key_request_status::Declined{}; },
          [&](key_answer::Expired) { request->status = key_request_status::Expired{}; },
          [&](key_answer::Failed& failed) {
            request->status = key_request_status::Failed{fmt_profile_error(failed.error)};
          },
          // The worker has ended; a new request may start at once.
          [&](key_answer::Gone) { a.controller.key_request.reset(); },
          [](key_answer::Cancelled) {},
      },
      answered.answer);
}

void apply(Applying& a, pa::RequestsListed& listed) {
  SyncController& controller = a.controller;
  if (!listed.result) {
    // Only a busy service moves the next poll here; after other errors the old list and poll time
    // stay. The service's time is in seconds: a retry_after of 30 gives now + 30000, and without
    // one the wait is kPollAfterBusy.
    if (auto* busy = std::get_if<profile_error::Busy>(&listed.result.error()))
      controller.next_poll_at = a.now + (busy->retry_after ? *busy->retry_after * 1000 : kPollAfterBusy);
    return;
  }
  const std::vector<std::string> before = collect_pair_request_ids(controller.requests);
  // The rows are rebuilt from the service's list, so the ids with an answer under way are
  // collected first and handed to the rebuild.
  std::set<std::string> answering;
  for (const PairRequestRow& row : controller.requests)
    if (row.answering) answering.insert(row.id);
  controller.requests = describe_pair_requests(*listed.result, answering);
  for (const PairRequestRow& row : controller.requests) {
    // The insert fails for an id announced before, so polling the same request repeatedly gives
    // one activity line and one question.
    if (!controller.announced_requests.insert(row.id).second) continue;
    a.outcome.activity_lines.push_back(
        fmt::format("Found a request on {} from \u201c{}\u201d to join your cloud profile (code {})", a.host,
                    row.device, row.code));
    a.outcome.new_requests.push_back(row);
  }
  // Only the ids are compared, so a poll that finds the same requests does not refresh the page.
  if (collect_pair_request_ids(controller.requests) != before) a.outcome.refresh_account_page = true;
}

void apply(Applying& a, pa::ApproveDone& done) {
  // Read before the row is removed below; afterwards just the fallback would be left.
  const std::string name = row_device(a.controller, done.request_id, "The new device");
  a.outcome.refresh_account_page = true;
  // The request stays listed after a failure, with its answering mark cleared, so the user can try
  // again.
  if (!done.result) {
    clear_answering(a.controller, done.request_id);
    a.outcome.notice = fmt::format("Couldn't approve {}: {}", name, fmt_profile_error(done.result.error()));
    return;
  }
  // The service has given a final reply, so the row goes in all three cases below, including those
  // where this device's approval was not stored.
  remove_pair_request(a.controller.requests, done.request_id);
  switch (*done.result) {
    case SealedPutOutcome::Gone:
      a.outcome.notice = fmt::format("{}'s request has expired", name);
      break;
    case SealedPutOutcome::AlreadyAnswered:
      a.outcome.notice = fmt::format("{} was already approved on another device", name);
      break;
    case SealedPutOutcome::Stored:
      a.outcome.activity_lines.push_back(fmt::format(
          "Approved \u201c{}\u201d: sent {} your recovery code sealed for that device's one-time key "
          "(the store can't open it)",
          name, a.host));
      a.outcome.notice = fmt::format("Approved {}. It unlocks in a few seconds.", name);
      break;
  }
}

void apply(Applying& a, pa::DeclineDone& done) {
  const std::string name = row_device(a.controller, done.request_id, "a new device");
  a.outcome.refresh_account_page = true;
  // As with approving, a failure keeps the row and clears its answering mark.
  if (!done.result) {
    clear_answering(a.controller, done.request_id);
    a.outcome.notice = fmt::format("Couldn't decline {}: {}", name, fmt_profile_error(done.result.error()));
    return;
  }
  remove_pair_request(a.controller.requests, done.request_id);
  a.outcome.activity_lines.push_back(fmt::format(
      "Declined \u201c{}\u201d's request to join your cloud profile (deleted it from {})", name, a.host));
}

void apply(Applying& a, pa::OfferCreated& created) {
  SyncController& controller = a.controller;
  // Only the current creation's answer ends the wait: a late answer for a
  // cancelled offer must not make the newer one's answer be ignored too.
  if (!controller.offer_pending || created.serial != controller.offer_serial) {
    // A late creation that succeeded has left a record on the service, so its id goes to the
    // caller. A failed one has no id to pass on.
    if (created.result) a.outcome.stale_pairings.push_back(created.result->id);
    return;
  }
  // Cleared for success and failure alike, since create_add_device_offer does nothing while it is
  // set.
  controller.offer_pending = false;
  if (!created.result) {
    if (std::holds_alternative<profile_error::TooManyPairings>(created.result.error()))
      a.outcome.notice = "Too many devices are waiting; try again in a few minutes";
    else
      a.outcome.notice =
          fmt::format("Couldn't make a code to scan: {}", fmt_profile_error(created.result.error()));
  } else {
    // The link can be made only now, because it joins the id the service chose with the secret
    // kept since sealing. The lifetime comes in seconds: an expires_in of 300 makes the offer
    // expire at now + 300000.
    controller.offer =
        AddDeviceOffer{created.result->id, format_pairing_link(created.result->id, controller.offer_secret),
                       a.now + created.result->expires_in * 1000};
    a.outcome.activity_lines.push_back(fmt::format(
        "Made an Add a device code: sent {} your recovery code sealed under a key that is only in the "
        "QR code on this screen",
        a.host));
  }
  a.outcome.refresh_account_page = true;
}

// The recovery code the fetched offer holds, or why there is none.
std::expected<SecretBytes, std::string> open_fetched_offer(ProfileResult<PairingState>& fetched,
                                                           const SecretKey& secret) {
  // Each step that fails returns a text, which the caller puts in both the notice and the activity
  // line.
  if (!fetched) return std::unexpected(fmt_profile_error(fetched.error()));
  auto* sealed = std::get_if<pairing_state::Sealed>(&*fetched);
  // The link's id may name a record that is not sealed, for example one in another pairing state;
  // such a record holds no offer.
  if (!sealed) return std::unexpected(std::string("that link isn't a code from Add a device"));
  auto offer = read_sealed_offer_value(sealed->sealed);
  if (!offer) return std::unexpected(pairing_error_to_string(PairingError::AnswerDoesNotOpen));
  auto opened = open_add_device_offer(secret, *offer);
  if (!opened) return std::unexpected(pairing_error_to_string(opened.error()));
  return std::move(*opened);
}

void apply(Applying& a, pa::OfferFetched& fetched) {
  SyncController& controller = a.controller;
  // Drops the result of a fetch that a newer one replaced, and also a second result for a fetch
  // already finished.
  if (!controller.fetch_pending || fetched.serial != controller.fetch_serial) return;
  controller.fetch_pending = false;
  // Taken out of the controller so that the secret does not stay there once its fetch is over,
  // whatever the result.
  const SecretKey secret = std::exchange(controller.fetch_secret, SecretKey{});
  a.outcome.refresh_account_page = true;
  // Handled ahead of open_fetched_offer, which would report a used or expired code as a link of
  // the wrong kind.
  if (fetched.result && std::holds_alternative<pairing_state::Gone>(*fetched.result)) {
    a.outcome.notice = "That code was used already or has expired. Make a new one on your other device.";
    return;
  }
  auto opened = open_fetched_offer(fetched.result, secret);
  if (!opened) {
    a.outcome.activity_lines.push_back(
        fmt::format("A code for adding a device from {} couldn't be used ({})", a.host, opened.error()));
    a.outcome.notice = fmt::format("Couldn't use that code: {}", opened.error());
    return;
  }
  // fetch_pairing_offer checked this at the start, but the device may have got a key while the
  // fetch ran. The fetched code is then left unused.
  if (load_recovery_code(controller, a.account)) {
    a.outcome.notice = "This device already has your cloud profile";
  } else if (parse_recovery_code(secret_text(*opened)) &&
             unlock_with_recovery_code(controller, secret_text(*opened))) {
    a.outcome.run_round = true;
    a.outcome.activity_lines.push_back(fmt::format(
        "Fetched a one-time code for adding a device from {} and opened it on this device with the key "
        "from the QR code (the store can't open it)",
        a.host));
    a.outcome.notice = "Unlocking your cloud profile with the code from your other device\u2026";
  } else {
    a.outcome.notice = "Couldn't use that code: it doesn't hold a recovery code";
  }
}

}  // namespace

PairingOutcome apply_pairing_event(SyncController& controller, PairingEvent event,
                                   const std::optional<AccountState>& account, std::uint64_t now) {
  const bool same_account = account && hash_current_account(controller, *account) == event.account_key;
  // Done before the account check: a list result that arrives after a change of account must still
  // end the poll, or poll_busy would stay set.
  if (std::holds_alternative<pa::RequestsListed>(event.activity)) controller.poll_busy = false;
  if (!same_account) return {};
  Applying applying{controller, *account, sync_service_host(*account), now, {}};
  // The overload is chosen by the activity's type at compile time, so a new alternative needs its
  // own apply before this builds.
  std::visit([&](auto& activity) { apply(applying, activity); }, event.activity);
  return std::move(applying.outcome);
}

}  // namespace velmorin
