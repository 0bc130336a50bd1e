/*
 * Reads, writes and deletes collections on the cloud profile service over HTTP and turns failures
 * into ProfileError values. The collection calls go through request, which adds the bearer token
 * and counts bytes, and then sort the answer by status. Outcomes a caller can act on, such as a
 * missing item or a write conflict, come back as values; other statuses pass through
 * map_profile_status, and a failed transfer becomes Unreachable. The ETag from get_collection is
 * what put_collection takes to guard an overwrite.
 */
#include "sync/profile_client.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdlib>

#include "base/overloaded.h"

namespace velmorin {
namespace {

constexpr auto kRequestTimeLimit = std::chrono::seconds(20);
// A stored profile of many thousand bookmarks stays far below this.
constexpr std::size_t kMaxCollectionBytes = std::size_t{64} << 20;

// A space is refused too, since the lower bound is 0x21. An empty text passes, so callers test for
// that themselves.
bool is_visible_ascii_or_tab(std::string_view text) {
  for (unsigned char c : text)
    if (c != '\t' && (c < 0x21 || c > 0x7e)) return false;
  return true;
}

bool is_2xx(int status) {
  return status >= 200 && status <= 299;
}

ProfileError unreachable(const Error& error) {
  return profile_error::Unreachable{error.display()};
}

}  // namespace

// The lambdas that return a literal name std::string as their result because std::visit needs one
// return type for all alternatives. A new error alternative needs its own lambda here.
std::string fmt_profile_error(const ProfileError& error) {
  return std::visit(
      Overloaded{
          [](const profile_error::SignInExpired&) -> std::string { return "your sign-in has expired"; },
          [](const profile_error::OverAllowance&) -> std::string {
            return "your profile is larger than the cloud allowance";
          },
          [](const profile_error::Unreachable& e) {
            return fmt::format("the cloud profile service is unreachable ({})", e.detail);
          },
          [](const profile_error::Busy&) -> std::string {
            return "the cloud profile service is busy; Velmorin will try again later";
          },
          [](const profile_error::TooManyPairings&) -> std::string {
            return "too many devices are waiting; try again in a few minutes";
          },
          [](const profile_error::Unexpected& e) {
            return fmt::format("unexpected answer from the cloud profile service ({})", e.detail);
          },
      },
      error);
}

std::optional<std::uint64_t> parse_retry_after(std::string_view value) {
  for (unsigned char c : value)
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return std::nullopt;
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  // Only one sign is dropped: "+30" reads as 30, while "++30" still starts with "+" and fails
  // below.
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t seconds = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // Parsing must use up the whole text, so "12x" gives none. A number beyond 64 bits also gives
  // none instead of the cap.
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  // 120 stays 120, while 90000 becomes 21600.
  return std::min(seconds, kMaxRetryAfterSeconds);
}

// Expects a status the caller has not accepted as success. It never yields TooManyPairings; a 429
// is Busy here, with no wait time if the header is absent or unreadable.
ProfileError map_profile_status(int status, const std::optional<std::string>& retry_after_header) {
  if (status == 401) return profile_error::SignInExpired{};
  if (status == 413) return profile_error::OverAllowance{};
  if (status == 429)
    return profile_error::Busy{retry_after_header ? parse_retry_after(*retry_after_header) : std::nullopt};
  std::string detail = fmt::format("HTTP {}", status);
  // Whatever is left below 500 is Unexpected, even a 2xx the caller did not want, such as 202 for
  // a PUT; 503 becomes Unreachable with "HTTP 503".
  if (status < 500) return profile_error::Unexpected{std::move(detail)};
  return profile_error::Unreachable{std::move(detail)};
}

ProfileClient::ProfileClient(std::string_view base, std::string access_token)
    : access_token_(std::move(access_token)), client_([] {
        HttpClientOptions options;
        options.user_agent = "Velmorin";
        options.time_limit = HttpTimeLimit::total(kRequestTimeLimit);
        options.max_body_bytes = kMaxCollectionBytes;
        options.body_name = "cloud profile answer";
        // Plain http only reaches the loopback test address the service setting allows.
        options.protocols = "https,http";
        auto client = HttpClient::build(std::move(options));
        if (!client) {
          // A constructor has no result to return the error in, so a failed build ends the
          // process.
          fmt::print(stderr, "build http client\n");
          std::abort();
        }
        return std::move(*client);
      }()) {
  while (base.ends_with('/')) base.remove_suffix(1);
  // Paths passed to request begin with "/", so the base is kept without one at its end.
  base_ = std::string(base);
}

Result<HttpResponse> ProfileClient::request(std::string method, std::string_view path, std::string body,
                                            std::vector<std::pair<std::string, std::string>> headers) const {
  HttpRequest outgoing{std::move(method), base_ + std::string(path), std::move(headers), std::move(body)};
  outgoing.headers.emplace_back("Authorization", "Bearer " + access_token_);
  // The token header is already in the list and is therefore counted. The sum is added before
  // sending, so a request that fails counts as well.
  std::uint64_t head = outgoing.method.size() + outgoing.url.size() + 16;
  for (const auto& [name, value] : outgoing.headers) head += name.size() + value.size() + 4;
  *bytes_sent_ += head + outgoing.body.size();
  return client_.send(outgoing);
}

ProfileResult<std::optional<FetchedCollection>> ProfileClient::get_collection(std::string_view name) const {
  auto response = request("GET", fmt::format("/collections/{}", name), {}, {});
  if (!response) return std::unexpected(unreachable(response.error()));
  // A missing collection is a success without a value, which keeps it apart from a failed read.
  if (response->status() == 404) return std::nullopt;
  if (!is_2xx(response->status()))
    return std::unexpected(map_profile_status(response->status(), response->header("Retry-After")));
  auto etag = response->header("ETag");
  // The tag is checked before the body is read, because content without a usable tag could not be
  // overwritten under If-Match later. The tag is kept exactly as received.
  if (!etag || etag->empty() || !is_visible_ascii_or_tab(*etag))
    return std::unexpected(profile_error::Unexpected{"no ETag"});
  auto body = response->read_body();
  if (!body) return std::unexpected(unreachable(body.error()));
  return FetchedCollection{std::move(*etag), std::move(*body)};
}

ProfileResult<PutOutcome> ProfileClient::put_collection(std::string_view name, std::string_view body,
                                                        const std::optional<std::string>& if_match) const {
  std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", "application/json"}};
  // Exactly one condition is sent, so a write never replaces a version the caller has not named;
  // "*" makes the service refuse if any version exists.
  if (if_match)
    headers.emplace_back("If-Match", *if_match);
  else
    headers.emplace_back("If-None-Match", "*");
  auto response = request("PUT", fmt::format("/collections/{}", name), std::string(body), std::move(headers));
  if (!response) return std::unexpected(unreachable(response.error()));
  int status = response->status();
  if (status == 200 || status == 201 || status == 204) return PutOutcome::Stored;
  // The condition did not hold. This is an outcome, not an error, so the caller can read again and
  // decide.
  if (status == 409 || status == 412) return PutOutcome::Conflict;
  return std::unexpected(map_profile_status(status, response->header("Retry-After")));
}

ProfileResult<void> ProfileClient::delete_collections() const {
  auto response = request("DELETE", "/collections", {}, {});
  if (!response) return std::unexpected(unreachable(response.error()));
  // Nothing left to delete counts as done, so repeating the call is harmless.
  if (is_2xx(response->status()) || response->status() == 404) return {};
  return std::unexpected(map_profile_status(response->status(), response->header("Retry-After")));
}

CollectionStore ProfileClient::as_store() const {
  // The functions hold a plain pointer to this client, which must stay alive and in place as long
  // as the store is used.
  return CollectionStore{
      [this](std::string_view name) { return get_collection(name); },
      [this](std::string_view name, std::string_view body, const std::optional<std::string>& if_match) {
        return put_collection(name, body, if_match);
      },
      [this] { return delete_collections(); },
  };
}

}  // namespace velmorin
