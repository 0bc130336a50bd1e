/*
 * Makes the HTTP calls on the service's /pairings records and turns their answers into typed
 * results. Calls that take an id check it before anything is sent; then exchange() sends the
 * request, the status is judged, and the JSON body is read where one is expected. A failed
 * transfer becomes `Unreachable`, a refused status goes through read_profile_error, and a
 * successful answer of the wrong shape becomes `Unexpected`. For calls on a single record, 404 is
 * an ordinary outcome and not an error. Nothing is kept between calls.
 */
#include "sync/pairing_calls.h"

#include <fmt/format.h>

namespace velmorin {
namespace {

// In seconds; both the lifetime assumed when the service gives none and the cap on one it gives.
constexpr std::uint64_t kMaxPairingLifetime = 600;

bool is_2xx(int status) {
  return status >= 200 && status <= 299;
}

// The wait header stays raw text here, since it matters only when the status turns out to be an
// error.
struct Answer {
  int status = 0;
  std::optional<std::string> retry_after;
  std::string body;
};

// Sends one request and reads the whole answer; no answer is `Unreachable`.
ProfileResult<Answer> exchange(const ProfileClient& client, std::string method, std::string path,
                               std::optional<JsonValue> body) {
  std::vector<std::pair<std::string, std::string>> headers;
  std::string text;
  // Without a body the request has neither a content type nor any text.
  if (body) {
    headers.emplace_back("Content-Type", "application/json");
    text = write_json_compact(*body);
  }
  auto response = client.request(std::move(method), path, std::move(text), std::move(headers));
  if (!response) return std::unexpected(ProfileError(profile_error::Unreachable{response.error().display()}));
  Answer answer{response->status(), response->header("Retry-After"), {}};
  // A body that breaks off counts as no answer although a status arrived, so the caller can't tell
  // whether the service carried out the request.
  auto read = response->read_body();
  if (!read) return std::unexpected(ProfileError(profile_error::Unreachable{read.error().display()}));
  answer.body = std::move(*read);
  return answer;
}

ProfileResult<JsonValue> read_json_answer(const Answer& answer) {
  auto value = parse_json_strict(answer.body);
  if (!value) return std::unexpected(ProfileError(profile_error::Unexpected{"not JSON"}));
  return std::move(*value);
}

// std::unexpected converts to a ProfileResult of any value type, so functions with different
// results can return this directly. The same holds for error_of.
std::unexpected<ProfileError> unexpected_answer(std::string detail) {
  return std::unexpected(ProfileError(profile_error::Unexpected{std::move(detail)}));
}

std::unexpected<ProfileError> error_of(const Answer& answer) {
  return std::unexpected(read_profile_error(answer.status, answer.retry_after, answer.body));
}

// The fields write straight into `request`. Those marked true must be present; `created_at` may be
// missing. The form of the id and key isn't checked here but in describe_pair_requests.
std::optional<PairRequest> read_pair_request(const JsonValue& value) {
  PairRequest request;
  const JsonField fields[] = {
      {"id", json_take(request.id), true},
      {"device", json_take(request.device), true},
      {"pub", json_take(request.pub), true},
      {"created_at", json_take(request.created_at)},
  };
  if (!read_json_record(value, fields)) return std::nullopt;
  return request;
}

}  // namespace

// These characters keep an id within one path segment: "ab/cd", "..", "a?b" and the empty text are
// refused, and so is an id of 65 characters.
bool is_valid_pairing_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

ProfileError read_profile_error(int status, const std::optional<std::string>& retry_after,
                                std::string_view body) {
  ProfileError error = map_profile_status(status, retry_after);
  // Only a busy answer has two meanings, so the body is read for that one alone. If it isn't a
  // JSON object or names another code, the busy error keeps its wait. The difference matters to
  // answer_after_poll, which pauses on busy but gives up on too many pairings.
  if (!std::holds_alternative<profile_error::Busy>(error)) return error;
  auto value = parse_json_strict(body);
  if (value && value->is_object()) {
    auto code = value->find("error");
    if (code != value->end() && *code == "too_many_pairings") return profile_error::TooManyPairings{};
  }
  return error;
}

ProfileResult<CreatedPairing> create_pairing(const ProfileClient& client, const JsonValue& body) {
  auto answer = exchange(client, "POST", "/pairings", body);
  if (!answer) return std::unexpected(answer.error());
  if (!is_2xx(answer->status)) return error_of(*answer);
  auto value = read_json_answer(*answer);
  if (!value) return std::unexpected(value.error());
  // Starts with the longest lifetime, which stays if the answer has no usable one.
  CreatedPairing created{{}, kMaxPairingLifetime};
  auto id = value->is_object() ? value->find("id") : value->end();
  // The order of the tests matters: the id's text may be taken only once the member is known to
  // exist and to be a string, as get_ref throws on another type.
  if (!value->is_object() || id == value->end() || !id->is_string() ||
      !is_valid_pairing_id(id->get_ref<const std::string&>()))
    return unexpected_answer("no pairing id");
  created.id = id->get<std::string>();
  // 300 is kept and 900 becomes 600; -5, 12.5 or "300" in quotes is ignored and leaves 600.
  if (auto expires = value->find("expires_in"); expires != value->end() && expires->is_number_unsigned())
    created.expires_in = std::min(expires->get<std::uint64_t>(), kMaxPairingLifetime);
  return created;
}

ProfileResult<PairingState> get_pairing(const ProfileClient& client, std::string_view id) {
  if (!is_valid_pairing_id(id)) return unexpected_answer("bad pairing id");
  auto answer = exchange(client, "GET", fmt::format("/pairings/{}", id), std::nullopt);
  if (!answer) return std::unexpected(answer.error());
  // Tested before the general status check, which would make it an error. Whether gone means
  // declined, expired or consumed is for wait_for_key_answer to decide.
  if (answer->status == 404) return pairing_state::Gone{};
  if (!is_2xx(answer->status)) return error_of(*answer);
  auto value = read_json_answer(*answer);
  if (!value) return std::unexpected(value.error());
  if (value->is_object()) {
    auto status = value->find("status");
    auto sealed = value->find("sealed");
    // A "sealed" status without an object beside it falls through to the error below, which the
    // wait loop treats as a reason to poll again.
    if (status != value->end() && *status == "sealed" && sealed != value->end() && sealed->is_object())
      return pairing_state::Sealed{*sealed};
    if (status != value->end() && *status == "waiting") return pairing_state::Waiting{};
  }
  return unexpected_answer("unexpected pairing state");
}

ProfileResult<SealedPutOutcome> put_pairing_sealed(const ProfileClient& client, std::string_view id,
                                                   const JsonValue& sealed) {
  if (!is_valid_pairing_id(id)) return unexpected_answer("bad pairing id");
  // The nested braces build an object with the single member "sealed".
  auto answer = exchange(client, "PUT", fmt::format("/pairings/{}", id), JsonValue{{"sealed", sealed}});
  if (!answer) return std::unexpected(answer.error());
  // Just these three statuses count as stored; another 2xx, such as 202, ends up in error_of.
  if (answer->status == 200 || answer->status == 201 || answer->status == 204)
    return SealedPutOutcome::Stored;
  if (answer->status == 409) return SealedPutOutcome::AlreadyAnswered;
  if (answer->status == 404) return SealedPutOutcome::Gone;
  return error_of(*answer);
}

ProfileResult<void> delete_pairing(const ProfileClient& client, std::string_view id) {
  if (!is_valid_pairing_id(id)) return unexpected_answer("bad pairing id");
  auto answer = exchange(client, "DELETE", fmt::format("/pairings/{}", id), std::nullopt);
  if (!answer) return std::unexpected(answer.error());
  // A record that is already gone is what the caller wanted, so deleting twice succeeds both
  // times.
  if (is_2xx(answer->status) || answer->status == 404) return {};
  return error_of(*answer);
}

ProfileResult<std::vector<PairRequest>> list_pairing_requests(const ProfileClient& client) {
  auto answer = exchange(client, "GET", "/pairings", std::nullopt);
  if (!answer) return std::unexpected(answer.error());
  if (!is_2xx(answer->status)) return error_of(*answer);
  auto value = read_json_answer(*answer);
  if (!value) return std::unexpected(value.error());
  // An object with an empty array gives an empty list; a missing or non-array member is an error.
  auto list = value->is_object() ? value->find("requests") : value->end();
  if (!value->is_object() || list == value->end() || !list->is_array())
    return unexpected_answer("unexpected pairing list");
  std::vector<PairRequest> requests;
  for (const JsonValue& item : *list) {
    auto request = read_pair_request(item);
    // One unreadable entry refuses the whole list, whereas describe_pair_requests merely skips an
    // entry whose id or key is unusable.
    if (!request) return unexpected_answer("unexpected pairing list");
    requests.push_back(std::move(*request));
  }
  return requests;
}

}  // namespace velmorin
