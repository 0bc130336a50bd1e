#pragma once
// What the UI thread keeps about device pairing: this device's own key
// request, the other devices' waiting requests, its Add-a-device offer, a
// pairing link kept until sign-in, and the events through which pairing
// workers report back. Lives inside the sync controller; UI thread only,
// except the cancel flag a key request shares with its worker.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "account/account_state.h"
#include "sync/pairing_calls.h"
#include "sync/pairing_crypto.h"
#include "sync/profile_client.h"
#include "sync/secret.h"

namespace velmorin {

namespace key_request_status {
struct Asking {};
struct Waiting {};
struct Received {};
struct Expired {};
struct Declined {};
struct TooManyWaiting {};
struct Failed {
  std::string text;
};
}  // namespace key_request_status
using KeyRequestStatus =
    std::variant<key_request_status::Asking, key_request_status::Waiting, key_request_status::Received,
                 key_request_status::Expired, key_request_status::Declined,
                 key_request_status::TooManyWaiting, key_request_status::Failed>;

// This device asking the others for the sync key; at most one at a time.
struct KeyRequest {
  std::optional<std::string> pairing_id;  // none until the service accepted the request
  KeyRequestStatus status = key_request_status::Asking{};
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  std::uint64_t serial = 0;  // results of a replaced request carry an older serial
  KeyRequestKeys keys;
};

// Another device's waiting request, as the account page shows it.
struct PairRequestRow {
  std::string id;
  std::string device;  // cleaned for display
  std::string pub;     // base64url, exactly as listed
  std::string code;    // "123 456"
  bool answering = false;
};

// This device's current Add-a-device offer.
struct AddDeviceOffer {
  std::string pairing_id;
  std::string link;              // carries the link secret: never logged, stored or put in an address
  std::uint64_t expires_at = 0;  // ms since the Unix epoch
};

// A pairing link opened while signed out, kept for the next sign-in.
struct PairingLink {
  std::string offer_id;
  SecretKey secret;
  std::uint64_t opened_at = 0;  // ms since the Unix epoch
};

// How the wait for an answer to this device's key request ended.
namespace key_answer {
struct Sealed {
  JsonValue sealed;
};
struct Declined {};
struct Gone {};
struct Expired {};
struct Cancelled {};
struct Failed {
  ProfileError error;
};
}  // namespace key_answer
using KeyAnswer = std::variant<key_answer::Sealed, key_answer::Declined, key_answer::Gone,
                               key_answer::Expired, key_answer::Cancelled, key_answer::Failed>;

// What a pairing worker reports to the UI thread.
namespace pairing_activity {
struct RequestCreated {
  std::uint64_t serial = 0;
  ProfileResult<CreatedPairing> result;
};
struct RequestAnswered {
  std::uint64_t serial = 0;
  KeyAnswer answer;
};
struct RequestsListed {
  ProfileResult<std::vector<PairRequest>> result;
};
struct ApproveDone {
  std::string request_id;
  ProfileResult<SealedPutOutcome> result;
};
struct DeclineDone {
  std::string request_id;
  ProfileResult<void> result;
};
struct OfferCreated {
  std::uint64_t serial = 0;
  ProfileResult<CreatedPairing> result;
};
struct OfferFetched {
  std::uint64_t serial = 0;
  ProfileResult<PairingState> result;
};
}  // namespace pairing_activity
using PairingActivity = std::variant<pairing_activity::RequestCreated, pairing_activity::RequestAnswered,
                                     pairing_activity::RequestsListed, pairing_activity::ApproveDone,
                                     pairing_activity::DeclineDone, pairing_activity::OfferCreated,
                                     pairing_activity::OfferFetched>;

struct PairingEvent {
  // The access token a worker's call renewed, for the account it served; none when nothing was renewed.
  std::optional<SyncToken> refreshed;
  PairingActivity activity;
  std::string account_key;  // the account the worker served
};

}  // namespace velmorin
