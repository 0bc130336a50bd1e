#include "qev/http_client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "base/unicode.h"
#include "qev/config.h"
#include "qev/http_status.h"
#include "qev/pinned_tls.h"

namespace velmorin::qev {

using Clock = std::chrono::steady_clock;

// One request in flight on a private multi handle, so that every wait can
// carry its own deadline. Callbacks hold its address: it never moves.
struct Transfer {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  curl_slist* resolve = nullptr;
  std::string request_body;
  char error_buffer[CURL_ERROR_SIZE] = {};

  bool pinned = false;
  PinVerifier pin_verifier;
  std::string extra_ca_file;

  std::chrono::milliseconds each_wait{};
  std::optional<Clock::time_point> call_deadline;
  std::chrono::milliseconds call_limit{};
  std::size_t max_body_bytes = kMaxBodyBytes;

  bool head_done = false;
  bool finished = false;
  bool over_cap = false;
  CURLcode result = CURLE_OK;
  int status = 0;
  std::optional<std::string> content_type;
  std::string pending;  // body bytes received and not yet handed out
  std::size_t body_bytes = 0;

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
    curl_slist_free_all(resolve);
  }

  Clock::time_point next_deadline() const {
    auto deadline = Clock::now() + each_wait;
    if (call_deadline) deadline = std::min(deadline, *call_deadline);
    return deadline;
  }

  // Drives the transfer until `done()` holds, the transfer ends, or the deadline passes.
  template <class Done>
  Status wait_until(Done done, Clock::time_point deadline) {
    for (;;) {
      int running = 0;
      if (CURLMcode code = curl_multi_perform(multi, &running); code != CURLM_OK)
        return fail(fmt::format("HTTP client failure: {}", curl_multi_strerror(code)), ErrorKind::Transport);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        finished = true;
        result = message->data.result;
      }
      if (done() || finished) return ok();
      auto now = Clock::now();
      if (now >= deadline) {
        if (call_deadline && now >= *call_deadline)
          return fail(fmt::format("operation timed out: the call is limited to {} ms", call_limit.count()),
                      ErrorKind::Transport);
        return fail(fmt::format("operation timed out: nothing arrived within {} ms", each_wait.count()),
                    ErrorKind::Transport);
      }
      auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
      curl_multi_poll(multi, nullptr, 0, int(std::clamp<long long>(remaining, 1, 1000)), nullptr);
    }
  }

  // The error of a transfer that ended unsuccessfully.
  Error failure() const {
    if (over_cap)
      return Error{fmt::format("the body is larger than {} bytes", max_body_bytes), {}, ErrorKind::Decode, 0};
    std::string detail =
        error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(result));
    if (result == CURLE_BAD_CONTENT_ENCODING)
      return Error{fmt::format("error decoding response body: {}", detail), {}, ErrorKind::Decode, 0};
    if (!pin_verifier.failure.empty())
      return Error{
          pin_verifier.failure, {fmt::format("TLS handshake failed: {}", detail)}, ErrorKind::Transport, 0};
    return Error{fmt::format("{} ({})", curl_easy_strerror(result), detail), {}, ErrorKind::Transport, 0};
  }
};

namespace {

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* arg) {
  auto* t = static_cast<Transfer*>(arg);
  std::size_t n = size * count;
  t->head_done = true;
  if (t->body_bytes + n > t->max_body_bytes) {
    t->over_cap = true;
    return 0;  // ends the transfer with a write error
  }
  t->body_bytes += n;
  t->pending.append(data, n);
  return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* arg) {
  auto* t = static_cast<Transfer*>(arg);
  std::size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    // A new response head (after an interim 1xx): its headers replace the earlier ones.
    t->content_type.reset();
    return n;
  }
  if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 200) {
      t->status = int(code);
      t->head_done = true;
    }
    return n;
  }
  std::size_t colon = line.find(':');
  if (colon != std::string_view::npos && !t->content_type &&
      equals_ascii_nocase(line.substr(0, colon), "content-type")) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.remove_suffix(1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    t->content_type = std::string(value);
  }
  return n;
}

CURLcode on_ssl_context(CURL*, void* ssl_context, void* arg) {
  auto* t = static_cast<Transfer*>(arg);
  auto* context = static_cast<ssl_ctx_st*>(ssl_context);
  Status configured = t->pinned
                          ? configure_pinned_tls(context, &t->pin_verifier)
                          : (t->extra_ca_file.empty() ? ok() : add_trust_anchors(context, t->extra_ca_file));
  if (!configured) {
    t->pin_verifier.failure = configured.error().message;
    return CURLE_SSL_CERTPROBLEM;
  }
  return CURLE_OK;
}

bool set_options(Transfer& t, const HttpClientOptions& options, const HttpRequest& request) {
  CURL* e = t.easy;
  bool good =
      curl_easy_setopt(e, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_USERAGENT, options.user_agent.c_str()) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error_buffer) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_SSLVERSION,
                       long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_3)) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
      // The pinned check ignores the server name; ordinary validation checks it.
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, t.pinned ? 0L : 2L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, on_ssl_context) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &t) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_WRITEDATA, &t) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_HEADERDATA, &t) == CURLE_OK;
  if (!good) return false;
  // A time limit must not turn into a wait for a name lookup that is still running when the transfer is
  // dropped.
  curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
  if (!options.allow_environment_proxy || options.host_override || t.pinned) {
    // An empty proxy text turns off the proxies named in the environment.
    if (curl_easy_setopt(e, CURLOPT_PROXY, "") != CURLE_OK) return false;
  }
  if (options.host_override) {
    const auto& o = *options.host_override;
    t.resolve = curl_slist_append(nullptr, fmt::format("{}:{}:{}", o.host, o.port, o.address).c_str());
    if (!t.resolve || curl_easy_setopt(e, CURLOPT_RESOLVE, t.resolve) != CURLE_OK) return false;
  }
  for (const auto& [name, value] : request.headers) {
    curl_slist* grown = curl_slist_append(t.headers, fmt::format("{}: {}", name, value).c_str());
    if (!grown) return false;
    t.headers = grown;
  }
  if (request.method == "POST") {
    // No "Expect: 100-continue" round trip before the body.
    curl_slist* grown = curl_slist_append(t.headers, "Expect:");
    if (!grown) return false;
    t.headers = grown;
    t.request_body = request.body;
    if (curl_easy_setopt(e, CURLOPT_POST, 1L) != CURLE_OK ||
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request_body.data()) != CURLE_OK ||
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.request_body.size())) != CURLE_OK)
      return false;
  } else if (request.method != "GET") {
    if (curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str()) != CURLE_OK) return false;
  }
  return curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers) == CURLE_OK;
}

}  // namespace

HttpResponse::HttpResponse(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;
HttpResponse::~HttpResponse() = default;

int HttpResponse::status() const {
  return transfer_->status;
}
const std::optional<std::string>& HttpResponse::content_type() const {
  return transfer_->content_type;
}

Result<std::string> HttpResponse::read_body() {
  Transfer& t = *transfer_;
  if (auto waited = t.wait_until([&] { return t.finished; }, t.next_deadline()); !waited)
    return std::unexpected(waited.error());
  if (t.result != CURLE_OK) return std::unexpected(t.failure());
  return std::move(t.pending);
}

Result<bool> HttpResponse::read_some(std::string& out) {
  Transfer& t = *transfer_;
  if (t.pending.empty() && !t.finished) {
    if (auto waited = t.wait_until([&] { return !t.pending.empty(); }, t.next_deadline()); !waited)
      return std::unexpected(waited.error());
  }
  if (!t.pending.empty()) {
    out += t.pending;
    t.pending.clear();
    return true;
  }
  if (t.result != CURLE_OK) return std::unexpected(t.failure());
  return false;
}

Result<HttpClient> HttpClient::build(HttpClientOptions options) {
  init_curl_once();
  auto built = Clock::now();
  return HttpClient(std::move(options), built);
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
  auto t = std::make_unique<Transfer>();
  t->pinned = !options_.pin.empty();
  t->pin_verifier.expected_b64 = options_.pin;
  t->extra_ca_file = qev_settings().extra_ca_file;
  t->each_wait = options_.time_limit.limit;
  if (options_.time_limit.whole_call) {
    t->call_deadline = built_ + options_.time_limit.limit;
    t->call_limit = options_.time_limit.limit;
  }
  t->max_body_bytes = options_.max_body_bytes;
  t->multi = curl_multi_init();
  t->easy = curl_easy_init();
  if (!t->multi || !t->easy) return fail("cannot start an HTTP transfer", ErrorKind::Transport);
  if (!set_options(*t, options_, request))
    return fail(fmt::format("cannot set up the request for {}", request.url), ErrorKind::Transport);
  if (curl_multi_add_handle(t->multi, t->easy) != CURLM_OK)
    return fail("cannot start an HTTP transfer", ErrorKind::Transport);

  Transfer& transfer = *t;
  if (auto waited = transfer.wait_until([&] { return transfer.head_done; }, transfer.next_deadline());
      !waited)
    return std::unexpected(waited.error());
  if (transfer.finished && transfer.result != CURLE_OK && (!transfer.head_done || transfer.status == 0))
    return std::unexpected(transfer.failure());
  if (transfer.status == 0) {
    long code = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &code);
    transfer.status = int(code);
  }
  return HttpResponse(std::move(t));
}

Error http_status_error(int status, std::string_view url) {
  return Error{fmt::format("HTTP status {} for url ({})", http_status_text(status), url),
               {},
               ErrorKind::Status,
               status};
}

}  // namespace velmorin::qev
