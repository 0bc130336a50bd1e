#pragma once
// The pairing-record calls of the cloud-profile service, through which
// devices hand each other the sync key, and the wrapper that renews the
// access token once when it is about to expire or the service refuses it.
// Every call blocks; only worker threads make them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.h"
#include "sync/profile_client.h"
#include "sync/sync_round.h"

namespace velmorin {

// 1 to 64 ASCII letters, digits, "-" or "_".
bool is_valid_pairing_id(std::string_view id);

struct CreatedPairing {
  std::string id;
  std::uint64_t expires_in = 0;  // seconds, at most 600
};

namespace pairing_state {
struct Sealed {
  JsonValue sealed;  // an object: what the other device stored
};
struct Waiting {};
struct Gone {};
}  // namespace pairing_state
using PairingState = std::variant<pairing_state::Sealed, pairing_state::Waiting, pairing_state::Gone>;

enum class SealedPutOutcome { Stored, AlreadyAnswered, Gone };

struct PairRequest {
  std::string id;
  std::string device;
  std::string pub;
  JsonValue created_at;  // not used; null when missing
};

// A pairing call's non-2xx answer; a 429 whose body names "too_many_pairings" is `TooManyPairings`.
ProfileError read_profile_error(int status, const std::optional<std::string>& retry_after,
                                std::string_view body);

ProfileResult<CreatedPairing> create_pairing(const ProfileClient& client, const JsonValue& body);
ProfileResult<PairingState> get_pairing(const ProfileClient& client, std::string_view id);
ProfileResult<SealedPutOutcome> put_pairing_sealed(const ProfileClient& client, std::string_view id,
                                                   const JsonValue& sealed);
ProfileResult<void> delete_pairing(const ProfileClient& client, std::string_view id);
ProfileResult<std::vector<PairRequest>> list_pairing_requests(const ProfileClient& client);

// What a pairing worker hands to its service calls.
struct ServiceContext {
  SyncToken token;
  SyncTokenRefresher refresh;
  std::optional<SyncToken> refreshed;  // set by a call that renewed the token; later calls use it
  std::string base_url;
};

// Makes the call with a fresh client, renewing the token first when it
// expires within a minute, or once after the service answered 401.
template <class Call>
auto call_profile_service(ServiceContext& context, std::uint64_t now_seconds, Call&& call)
    -> decltype(call(std::declval<const ProfileClient&>())) {
  const SyncToken& current = context.refreshed ? *context.refreshed : context.token;
  if (current.expires_at == 0 || now_seconds + 60 < current.expires_at) {
    auto result = call(ProfileClient(context.base_url, current.access_token));
    if (result || !std::holds_alternative<profile_error::SignInExpired>(result.error())) return result;
  }
  auto renewed = context.refresh ? context.refresh() : std::nullopt;
  if (!renewed) return std::unexpected(ProfileError(profile_error::SignInExpired{}));
  context.refreshed = std::move(renewed);
  return call(ProfileClient(context.base_url, context.refreshed->access_token));
}

}  // namespace velmorin
