#include "privacy/list_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "base/unicode.h"

namespace velmorin {
namespace {

struct Body {
  std::string text;
  std::size_t limit = 0;
  bool too_large = false;
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  std::size_t bytes = size * count;
  if (body->text.size() + bytes > body->limit) {
    body->too_large = true;
    return 0;  // makes the transfer fail
  }
  body->text.append(data, bytes);
  return bytes;
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Result<std::string> fetch_list_text(const std::string& url, const ListFetchLimits& limits) {
  init_curl_once();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return fail("cannot start an HTTP client", ErrorKind::Transport);

  Body body;
  body.limit = limits.max_body_bytes;
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count() * 1000));
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed like any ordinary client does, but never down to plain http.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl can decode
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &append_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);

  CURLcode code = curl_easy_perform(handle);
  if (body.too_large)
    return fail("the list is larger than " + std::to_string(limits.max_body_bytes) + " bytes",
                ErrorKind::Decode);
  if (code != CURLE_OK) {
    std::string message = curl_easy_strerror(code);
    if (error_text[0] != '\0') message += std::string(": ") + error_text;
    ErrorKind kind = code == CURLE_WRITE_ERROR || code == CURLE_BAD_CONTENT_ENCODING ? ErrorKind::Decode
                                                                                     : ErrorKind::Transport;
    return fail(std::move(message), kind);
  }
  return to_valid_utf8(body.text);
}

}  // namespace velmorin
