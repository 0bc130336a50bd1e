#pragma once
// The client of the cloud-profile service: the collection calls a sync round
// makes, the mapping of the service's answers to `ProfileError`, and the
// error texts a person sees. Every call blocks; only worker threads make them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "net/http_client.h"

namespace velmorin {

namespace profile_error {
struct SignInExpired {};
struct OverAllowance {};
struct Unreachable {
  std::string detail;
};
struct Busy {
  std::optional<std::uint64_t> retry_after;  // seconds
};
struct TooManyPairings {};
struct Unexpected {
  std::string detail;
};
}  // namespace profile_error

using ProfileError =
    std::variant<profile_error::SignInExpired, profile_error::OverAllowance, profile_error::Unreachable,
                 profile_error::Busy, profile_error::TooManyPairings, profile_error::Unexpected>;

std::string fmt_profile_error(const ProfileError& error);

// Longest wait a Retry-After value can ask for (6 hours).
inline constexpr std::uint64_t kMaxRetryAfterSeconds = 21600;

// Whole seconds of a Retry-After value (an optional "+", at most 64 bits,
// capped); none for a date, a negative number or any other byte.
std::optional<std::uint64_t> parse_retry_after(std::string_view value);
// 401, 413, 429 and any other status as the service's error.
ProfileError map_profile_status(int status, const std::optional<std::string>& retry_after_header);

struct FetchedCollection {
  std::string etag;
  std::string body;  // the stored envelope as JSON
};

enum class PutOutcome { Stored, Conflict };

template <class T>
using ProfileResult = std::expected<T, ProfileError>;

// What a round reads and writes. The service client fills it; tests may too.
struct CollectionStore {
  std::function<ProfileResult<std::optional<FetchedCollection>>(std::string_view name)> get_collection;
  // With an etag the write must land on that version; without one, the item must not exist yet.
  std::function<ProfileResult<PutOutcome>(std::string_view name, std::string_view body,
                                          const std::optional<std::string>& if_match)>
      put_collection;
  std::function<ProfileResult<void>()> delete_collections;
};

class ProfileClient {
 public:
  // Every trailing "/" of `base` is dropped. A client that cannot be built is a broken invariant.
  ProfileClient(std::string_view base, std::string access_token);

  ProfileResult<std::optional<FetchedCollection>> get_collection(std::string_view name) const;
  ProfileResult<PutOutcome> put_collection(std::string_view name, std::string_view body,
                                           const std::optional<std::string>& if_match) const;
  ProfileResult<void> delete_collections() const;

  // Counts the request bytes this client has sent (bodies and heads), for the benchmark.
  std::uint64_t bytes_sent() const { return *bytes_sent_; }

  CollectionStore as_store() const;

  // One request to a path under the base address, with the bearer token.
  Result<HttpResponse> request(std::string method, std::string_view path, std::string body,
                               std::vector<std::pair<std::string, std::string>> headers) const;

 private:
  std::string base_;
  std::string access_token_;
  HttpClient client_;
  std::shared_ptr<std::uint64_t> bytes_sent_ = std::make_shared<std::uint64_t>(0);
};

}  // namespace velmorin
