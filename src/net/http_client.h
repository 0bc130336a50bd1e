#pragma once
// The one HTTP client of the browser, over libcurl. Every call builds its own
// transfer and shares nothing with other calls. A time limit bounds each wait
// (for the response head after the request is sent, for a whole body, for
// each further piece of a streamed body), or, when asked, the whole call. The
// body is capped in size. Errors keep their kind: transport (connection, TLS,
// time limit), status (with its code, made by the caller that judges it),
// decode (an undecodable or oversized body).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

struct ssl_ctx_st;

namespace velmorin {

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

// A say in the TLS set-up of each connection, for verifiers of the caller's own.
struct TlsHook {
  // Called with the connection's OpenSSL context before the handshake.
  std::function<Status(ssl_ctx_st*)> configure{};
  // After a failed transfer: why the hook's verifier refused the peer (empty when it did not).
  std::function<std::string()> refusal{};
  // False when the hook's verifier stands in for the check of the server name.
  bool check_server_name = true;
};

struct HttpClientOptions {
  std::string user_agent{};
  HttpTimeLimit time_limit;
  std::optional<HostOverride> host_override{};
  std::optional<TlsHook> tls{};
  // Proxies from the environment (http_proxy, https_proxy, all_proxy, no_proxy).
  // With a host override a proxy is asked for a tunnel to the fixed address.
  bool allow_environment_proxy = true;
  std::size_t max_body_bytes = std::size_t{16} << 20;
  // How errors name the body ("the {body_name} is larger than ... bytes").
  std::string body_name = "body";
  // The schemes a request may use, in libcurl's list form.
  std::string protocols = "https";
  // Redirects followed (to https only); none by default.
  long max_redirects = 0;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url{};
  std::vector<std::pair<std::string, std::string>> headers{};
  std::string body{};
};

struct HttpTransfer;

// A response whose head has arrived; its body is read on demand. Dropping it
// ends the transfer.
class HttpResponse {
 public:
  explicit HttpResponse(std::unique_ptr<HttpTransfer> transfer);
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  ~HttpResponse();

  int status() const;
  // The value of the first Content-Type header, as received; none when absent.
  const std::optional<std::string>& content_type() const;
  // The value of the first header of that name (any letter case), without
  // the blanks around it; none when absent.
  std::optional<std::string> header(std::string_view name) const;
  // The whole (decompressed) body, within one wait.
  Result<std::string> read_body();
  // Appends the next piece of the body to `out`, within one wait; false once the body has ended.
  Result<bool> read_some(std::string& out);

 private:
  std::unique_ptr<HttpTransfer> transfer_;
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

}  // namespace velmorin
