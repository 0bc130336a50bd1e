#include "net/http_client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "base/unicode.h"

namespace velmorin {

using Clock = std::chrono::steady_clock;

// One request in flight on a private multi handle, so that every wait can
// carry its own deadline. Callbacks hold its address: it never moves.
struct HttpTransfer {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  curl_slist* connect_to = nullptr;
  std::string request_body;
  char error_buffer[CURL_ERROR_SIZE] = {};

  std::optional<TlsHook> tls;  // a copy: the response may outlive its client
  std::string tls_setup_failure;
  bool follows_redirects = false;

  std::chrono::milliseconds each_wait{};
  std::optional<Clock::time_point> call_deadline;
  std::chrono::milliseconds call_limit{};
  std::size_t max_body_bytes = 0;
  std::string body_name;

  bool head_done = false;
  bool finished = false;
  bool over_cap = false;
  CURLcode result = CURLE_OK;
  int status = 0;
  std::optional<std::string> content_type;
  std::vector<std::pair<std::string, std::string>> response_headers;  // of the final head, as received
  std::string pending;  // body bytes received and not yet handed out
  std::size_t body_bytes = 0;

  HttpTransfer() = default;
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;
  ~HttpTransfer() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
    curl_slist_free_all(connect_to);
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
          return fail(fmt::format("Timeout was reached: the call is limited to {} ms", call_limit.count()),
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
      return Error{
          fmt::format("the {} is larger than {} bytes", body_name, max_body_bytes), {}, ErrorKind::Decode, 0};
    std::string detail =
        error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(result));
    if (result == CURLE_BAD_CONTENT_ENCODING)
      return Error{fmt::format("error decoding response body: {}", detail), {}, ErrorKind::Decode, 0};
    std::string refusal = tls_setup_failure;
    if (refusal.empty() && tls && tls->refusal) refusal = tls->refusal();
    if (!refusal.empty())
      return Error{
          std::move(refusal), {fmt::format("TLS handshake failed: {}", detail)}, ErrorKind::Transport, 0};
    return Error{fmt::format("{} ({})", curl_easy_strerror(result), detail), {}, ErrorKind::Transport, 0};
  }
};

namespace {

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The TLS library sets itself up on the first call and tears down at exit; set
// up on a worker thread while the program exits, it crashes. Loading this code
// sets it up on the main thread, before any worker exists.
const bool curl_ready_at_load = (init_curl_once(), true);

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* arg) {
  auto* t = static_cast<HttpTransfer*>(arg);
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
  auto* t = static_cast<HttpTransfer*>(arg);
  std::size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    // A new response head (after an interim 1xx): its headers replace the earlier ones.
    t->content_type.reset();
    t->response_headers.clear();
    return n;
  }
  if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    // The head of a redirect that is being followed is not the response's head.
    bool followed = t->follows_redirects && code >= 300 && code < 400;
    if (code >= 200 && !followed) {
      t->status = int(code);
      t->head_done = true;
    }
    return n;
  }
  std::size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.remove_suffix(1);
    t->response_headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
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
  auto* t = static_cast<HttpTransfer*>(arg);
  auto* context = static_cast<ssl_ctx_st*>(ssl_context);
  Status configured = t->tls->configure ? t->tls->configure(context) : ok();
  if (!configured) {
    t->tls_setup_failure = configured.error().message;
    return CURLE_SSL_CERTPROBLEM;
  }
  return CURLE_OK;
}

bool set_options(HttpTransfer& t, const HttpClientOptions& options, const HttpRequest& request) {
  CURL* e = t.easy;
  bool good =
      curl_easy_setopt(e, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, options.protocols.c_str()) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_USERAGENT, options.user_agent.c_str()) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error_buffer) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_SSLVERSION,
                       long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_3)) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
      // A hook's own verifier may stand in for the name check; ordinary validation checks it.
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, t.tls && !t.tls->check_server_name ? 0L : 2L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_WRITEDATA, &t) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_HEADERDATA, &t) == CURLE_OK;
  if (!good) return false;
  // A time limit must not turn into a wait for a name lookup that is still running when the transfer is
  // dropped.
  curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
  if (t.tls && (curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, on_ssl_context) != CURLE_OK ||
                curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &t) != CURLE_OK))
    return false;
  if (options.max_redirects > 0) {
    // Redirects are followed like any ordinary client does, but never down to plain http.
    if (curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) != CURLE_OK ||
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, options.max_redirects) != CURLE_OK ||
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https") != CURLE_OK)
      return false;
  }
  if (!options.allow_environment_proxy) {
    // An empty proxy text turns off the proxies named in the environment.
    if (curl_easy_setopt(e, CURLOPT_PROXY, "") != CURLE_OK) return false;
  }
  if (options.host_override) {
    // The connection goes to the fixed address, and so does the tunnel a
    // proxy is asked for: a proxy never resolves the name itself. The TLS
    // handshake and the request still carry the name.
    const auto& o = *options.host_override;
    t.connect_to =
        curl_slist_append(nullptr, fmt::format("{}:{}:{}:{}", o.host, o.port, o.address, o.port).c_str());
    if (!t.connect_to || curl_easy_setopt(e, CURLOPT_CONNECT_TO, t.connect_to) != CURLE_OK ||
        curl_easy_setopt(e, CURLOPT_HTTPPROXYTUNNEL, 1L) != CURLE_OK)
      return false;
  }
  for (const auto& [name, value] : request.headers) {
    curl_slist* grown = curl_slist_append(t.headers, fmt::format("{}: {}", name, value).c_str());
    if (!grown) return false;
    t.headers = grown;
  }
  if (request.method == "POST" || request.method == "PUT") {
    // No "Expect: 100-continue" round trip before the body.
    curl_slist* grown = curl_slist_append(t.headers, "Expect:");
    if (!grown) return false;
    t.headers = grown;
    t.request_body = request.body;
    if (curl_easy_setopt(e, CURLOPT_POST, 1L) != CURLE_OK ||
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request_body.data()) != CURLE_OK ||
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.request_body.size())) != CURLE_OK)
      return false;
    // A PUT carries its body the same way, under its own method name.
    if (request.method == "PUT" && curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT") != CURLE_OK)
      return false;
  } else if (request.method != "GET") {
    if (curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str()) != CURLE_OK) return false;
  }
  return curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers) == CURLE_OK;
}

}  // namespace

HttpResponse::HttpResponse(std::unique_ptr<HttpTransfer> transfer) : transfer_(std::move(transfer)) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;
HttpResponse::~HttpResponse() = default;

int HttpResponse::status() const {
  return transfer_->status;
}
const std::optional<std::string>& HttpResponse::content_type() const {
  return transfer_->content_type;
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [field, value] : transfer_->response_headers) {
    if (!equals_ascii_nocase(field, name)) continue;
    std::string_view trimmed = value;
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
    return std::string(trimmed);
  }
  return std::nullopt;
}

Result<std::string> HttpResponse::read_body() {
  HttpTransfer& t = *transfer_;
  if (auto waited = t.wait_until([&] { return t.finished; }, t.next_deadline()); !waited)
    return std::unexpected(waited.error());
  if (t.result != CURLE_OK) return std::unexpected(t.failure());
  return std::move(t.pending);
}

Result<bool> HttpResponse::read_some(std::string& out) {
  HttpTransfer& t = *transfer_;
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
  auto t = std::make_unique<HttpTransfer>();
  t->tls = options_.tls;
  t->follows_redirects = options_.max_redirects > 0;
  t->body_name = options_.body_name;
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

  HttpTransfer& transfer = *t;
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

}  // namespace velmorin
