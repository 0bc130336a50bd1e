#include "privacy/list_fetch.h"

#include "base/unicode.h"
#include "net/http_client.h"

namespace velmorin {

Result<std::string> fetch_list_text(const std::string& url, const ListFetchLimits& limits) {
  HttpClientOptions options;
  options.time_limit = HttpTimeLimit::total(limits.total_timeout);
  options.max_body_bytes = limits.max_body_bytes;
  options.body_name = "list";
  options.protocols = "http,https";
  options.max_redirects = 10;
  auto client = VELMORIN_TRY(HttpClient::build(std::move(options)));
  auto response = VELMORIN_TRY(client.send(HttpRequest{.url = url}));
  // The status is not examined: an error page is judged by its content.
  auto body = VELMORIN_TRY(response.read_body());
  return to_valid_utf8(body);
}

}  // namespace velmorin
