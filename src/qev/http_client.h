#pragma once
// The HTTP client of the QEV library, over libcurl. Every operation builds its
// own client for one call. A time limit bounds each wait (for the response
// head after the request is sent, for a whole body, for each further piece of
// a streamed body), or, when asked, the whole call. Errors keep their kind:
// transport (connection, TLS, time limit), status (with its code), decode
// (an undecodable or oversized body).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace velmorin::qev {

inline constexpr std::size_t kMaxBodyBytes = 16u << 20;

struct HttpTimeLimit {
  std::chrono::milliseconds limit{10'000};
  // True: the limit bounds the whole call, from building the client on.
  bool whole_call = false;

  static HttpTimeLimit each_wait(std::chrono::milliseconds limit) { return {limit, false}; }
  static HttpTimeLimit total(std::chrono::milliseconds limit) { return {limit, true}; }
};

// One host name reached at a fixed address, without a DNS lookup.
struct HostOverride {
  std::string host;
  std::uint16_t port = 443;
  std::string address;  // IPv4 dotted, or IPv6 in square brackets
};

struct HttpClientOptions {
  std::string user_agent;
  HttpTimeLimit time_limit;
  std::optional<HostOverride> host_override;
  // When not empty, TLS is pinned to this key fingerprint instead of the certificate chain.
  std::string pin;
  // Proxies from the environment are never used with a host override or a pin:
  // a proxy would resolve the name itself and bypass the fixed address.
  bool allow_environment_proxy = true;
  std::size_t max_body_bytes = kMaxBodyBytes;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct Transfer;

// A response whose head has arrived; its body is read on demand. Dropping it
// ends the transfer.
class HttpResponse {
 public:
  explicit HttpResponse(std::unique_ptr<Transfer> transfer);
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  ~HttpResponse();

  int status() const;
  // The value of the first Content-Type header, as received; none when absent.
  const std::optional<std::string>& content_type() const;
  // The whole (decompressed) body, within one wait.
  Result<std::string> read_body();
  // Appends the next piece of the body to `out`, within one wait; false once the body has ended.
  Result<bool> read_some(std::string& out);

 private:
  std::unique_ptr<Transfer> transfer_;
};

class HttpClient {
 public:
  static Result<HttpClient> build(HttpClientOptions options);

  // Sends the request and waits for the response head.
  Result<HttpResponse> send(const HttpRequest& request) const;

  const HttpClientOptions& options() const { return options_; }

 private:
  HttpClient(HttpClientOptions options, std::chrono::steady_clock::time_point built)
      : options_(std::move(options)), built_(built) {}

  HttpClientOptions options_;
  std::chrono::steady_clock::time_point built_;
};

// The error for an unsuccessful status, of kind Status with the code.
Error http_status_error(int status, std::string_view url);

}  // namespace velmorin::qev
