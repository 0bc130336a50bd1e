/*
 * Asks QEV sites for their metadata and for answers over HTTPS. A server is reached either by site
 * name or by a given address and server name, where the client connects to that address while the
 * URL keeps the name. Queries of both sorts meet in post_qev_query, which returns a whole JSON
 * answer or one folded from a stream. The presence of a progress callback decides the Accept
 * header, the time limit and whether a stream is folded. resolve_qev_target chooses between the
 * two ways and hands back the endpoint data for later queries.
 */
#include "qev/client.h"

#include <arpa/inet.h>
#include <fmt/format.h>

#include "base/trace.h"
#include "base/unicode.h"
#include "qev/host_names.h"
#include "qev/http_status.h"
#include "qev/protocol.h"
#include "qev/registry.h"
#include "qev/site_urls.h"

namespace velmorin::qev {
namespace {

// A Content-Type value counts only when it is printable ASCII (tabs allowed).
std::string printable_content_type(const std::optional<std::string>& value) {
  if (!value) return {};
  // Unsigned, so that bytes from 0x80 up compare as large instead of negative. One bad byte
  // empties the whole value, which the callers then treat like a missing type.
  for (unsigned char c : *value)
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return {};
  return *value;
}

// The base for clients without a pin. build_pinned_client sets its own options, so an option meant
// for both has to be added in both places.
HttpClientOptions site_client_options(HttpTimeLimit time_limit) {
  HttpClientOptions options;
  options.user_agent = kQevUserAgent;
  options.time_limit = time_limit;
  options.tls = qev_tls();
  options.max_body_bytes = kMaxBodyBytes;
  return options;
}

HttpRequest get_json(const std::string& url) {
  HttpRequest request;
  request.url = url;
  request.headers = {{"Accept", std::string(kJsonAccept)}};
  return request;
}

Result<HttpClient> build_site_client(std::chrono::milliseconds limit_each_wait) {
  return VELMORIN_TRY_CONTEXT(
      HttpClient::build(site_client_options(HttpTimeLimit::each_wait(limit_each_wait))),
      "building QEV HTTP client");
}

std::string endpoint_url(std::string_view sni) {
  return fmt::format("https://{}:{}/", sni, kQevPort);
}

// Loops until the folder reports "done", the body ends or an error returns. Each round asks stop,
// reads a piece, checks the total and then feeds the piece, so one that breaks the limit never
// reaches the folder. A wish to stop takes effect once the current read has returned.
Result<QevResponse> fold_stream(HttpResponse& response, const QevQuery& query,
                                const ProgressCallback& progress, const StopCheck& stop) {
  StreamFolder folder(query.id, progress);
  std::string piece;
  std::size_t received = 0;
  for (;;) {
    // Returning drops the response, which ends the transfer.
    if (stop && stop()) return fail("the question was abandoned");
    piece.clear();
    bool more = VELMORIN_TRY_CONTEXT(response.read_some(piece), "reading the QEV stream");
    received += piece.size();
    if (received > kMaxStreamAnswerBytes)
      return fail(fmt::format("the streamed answer is larger than {} bytes", kMaxStreamAnswerBytes),
                  ErrorKind::Decode);
    // The body ended without "done": finish decides what becomes of the parts gathered so far.
    if (!more) return folder.finish();
    bool done = VELMORIN_TRY(folder.feed(piece));
    // Whatever follows "done" is never read: dropping the response ends the transfer.
    if (done) return folder.take_answer();
  }
}

Result<QevResponse> query_site(std::string_view site, const QevQuery& query, const ProgressCallback& progress,
                               const StopCheck& stop = {}) {
  const std::string url = qev_site_url(site);
  trace_debug(kClientTrace, fmt::format("{} url={} input={}", progress ? "QEV query (stream)" : "QEV query",
                                        url, query.input));
  auto client = VELMORIN_TRY(build_site_client(progress ? kQevStreamTimeLimit : kQevQueryTimeLimit));
  VELMORIN_TRY_CONTEXT(check_host_text(site_host(site)), "QEV query request failed");
  return post_qev_query(client, url, query, progress, stop);
}

Result<QevResponse> query_endpoint(std::string_view ip, std::string_view sni,
                                   const std::optional<std::string>& pin, const QevQuery& query,
                                   const ProgressCallback& progress, const StopCheck& stop = {}) {
  auto client =
      VELMORIN_TRY(build_endpoint_client(ip, sni, pin, progress ? kQevStreamTimeLimit : kQevQueryTimeLimit));
  return post_qev_query(client, endpoint_url(sni), query, progress, stop);
}

// "{ip}:710" as a socket address: IPv4 dotted, or IPv6 in square brackets.
bool is_socket_address_host(std::string_view ip) {
  std::string text(ip);
  // inet_pton takes an IPv6 address without brackets, so "[::1]" is tried as "::1". A bare "::1"
  // goes to the IPv4 test and is refused. The size test keeps front and back off an empty text.
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    in6_addr v6;
    return inet_pton(AF_INET6, text.substr(1, text.size() - 2).c_str(), &v6) == 1;
  }
  in_addr v4;
  return inet_pton(AF_INET, text.c_str(), &v4) == 1;
}

}  // namespace

// Fetches metadata with a GET and accepts it after three gates: a 2xx status, a Content-Type
// naming qev or json, and a body that parses. The type is tested before read_body is called, so an
// ordinary web page is turned away by its header.
Result<QevMetadata> discover_qev_site(std::string_view site, HttpTimeLimit time_limit) {
  const std::string url = qev_site_url(site);
  trace_debug(kClientTrace, fmt::format("QEV discover url={}", url));
  auto client =
      VELMORIN_TRY_CONTEXT(HttpClient::build(site_client_options(time_limit)), "building QEV HTTP client");
  VELMORIN_TRY_CONTEXT(check_host_text(site_host(site)), "QEV discovery request failed");

  auto response = VELMORIN_TRY_CONTEXT(client.send(get_json(url)), "QEV discovery request failed");
  if (response.status() < 200 || response.status() > 299) {
    trace_warning(kClientTrace,
                  fmt::format("QEV endpoint returned non-success url={} status={}", url, response.status()));
    return fail(fmt::format("QEV endpoint returned {}", http_status_text(response.status())));
  }
  std::string content_type = printable_content_type(response.content_type());
  // A case-sensitive search anywhere in the value: "application/json; charset=utf-8" passes and
  // "text/html" does not. A missing or unprintable type is empty here and fails too.
  if (content_type.find("qev") == std::string::npos && content_type.find("json") == std::string::npos)
    return fail(fmt::format("host does not offer a QEV endpoint (Content-Type: {})", content_type));
  auto body = VELMORIN_TRY_CONTEXT(response.read_body(), "parsing QEV metadata");
  return VELMORIN_TRY_CONTEXT(parse_qev_metadata(body), "parsing QEV metadata");
}

// The client must already be set up for the target, since time limits, pin and address override
// come from it and not from the arguments. Asking for a stream does not oblige the server: a reply
// of another type is read whole, and progress is then not called.
Result<QevResponse> post_qev_query(const HttpClient& client, const std::string& url, const QevQuery& query,
                                   const ProgressCallback& progress, const StopCheck& stop) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Accept", std::string(progress ? kStreamAccept : kJsonAccept)},
                     {"Content-Type", std::string(kQueryContentType)}};
  serialize_qev_query_into(query, request.body);
  auto response = VELMORIN_TRY_CONTEXT(client.send(request), "QEV query request failed");
  if (response.status() < 200 || response.status() > 299) {
    // The body just adds detail to the error, so failing to read it gives an empty text rather
    // than hiding the status. It may hold any bytes, hence the conversion.
    std::string body = to_valid_utf8(response.read_body().value_or(std::string()));
    return fail(fmt::format("QEV query {}: {}", http_status_text(response.status()), body));
  }
  std::string content_type = printable_content_type(response.content_type());
  if (progress && content_type.size() >= kStreamMediaType.size() &&
      content_type.starts_with(kStreamMediaType))
    return fold_stream(response, query, progress, stop);
  auto body = VELMORIN_TRY_CONTEXT(response.read_body(), "parsing QEV response");
  return VELMORIN_TRY_CONTEXT(deserialize_qev_response(body), "parsing QEV response");
}

Result<QevResponse> query_qev_site(std::string_view site, const QevQuery& query) {
  return query_site(site, query, {});
}

Result<QevResponse> query_qev_site_stream(std::string_view site, const QevQuery& query,
                                          const ProgressCallback& progress, const StopCheck& stop) {
  return query_site(site, query, progress, stop);
}

Result<QevResponse> query_qev_endpoint(std::string_view ip, std::string_view sni,
                                       const std::optional<std::string>& pin, const QevQuery& query) {
  return query_endpoint(ip, sni, pin, query, {});
}

Result<QevResponse> query_qev_endpoint_stream(std::string_view ip, std::string_view sni,
                                              const std::optional<std::string>& pin, const QevQuery& query,
                                              const ProgressCallback& progress, const StopCheck& stop) {
  return query_endpoint(ip, sni, pin, query, progress, stop);
}

Result<HttpClient> build_pinned_client(std::string_view sni, std::string_view ip, std::uint16_t port,
                                       std::string_view pin, HttpTimeLimit time_limit,
                                       std::string_view user_agent) {
  HttpClientOptions options;
  options.user_agent = user_agent;
  options.time_limit = time_limit;
  // Maps the name and port to the given address, so request URLs go on naming sni while the
  // connection goes to ip.
  options.host_override = HostOverride{std::string(sni), port, std::string(ip)};
  options.tls = qev_tls(pin);
  options.max_body_bytes = kMaxBodyBytes;
  return VELMORIN_TRY_CONTEXT(HttpClient::build(std::move(options)), "building pinned QEV client");
}

Result<HttpClient> build_endpoint_client(std::string_view ip, std::string_view sni,
                                         const std::optional<std::string>& pin,
                                         std::chrono::seconds time_limit) {
  if (!is_socket_address_host(ip))
    return with_context(fail("invalid socket address syntax").error(),
                        fmt::format("invalid endpoint {}:{}", ip, kQevPort));
  // The name goes into the request URL: it must not carry a user part, a port or a path.
  VELMORIN_TRY_CONTEXT(check_host_text(sni), "invalid endpoint server name");
  // An empty pin counts as none. Such a client gets the same TLS settings as a site query and
  // differs from it by the address override.
  if (pin && !pin->empty())
    return build_pinned_client(sni, ip, kQevPort, *pin, HttpTimeLimit::each_wait(time_limit), kQevUserAgent);
  HttpClientOptions options = site_client_options(HttpTimeLimit::each_wait(time_limit));
  options.host_override = HostOverride{std::string(sni), kQevPort, std::string(ip)};
  return VELMORIN_TRY_CONTEXT(HttpClient::build(std::move(options)), "building endpoint QEV client");
}

Result<QevMetadata> fetch_endpoint_metadata(std::string_view ip, std::string_view sni,
                                            const std::optional<std::string>& pin) {
  auto client = VELMORIN_TRY(build_endpoint_client(ip, sni, pin, kQevResolveTimeLimit));
  const std::string url = endpoint_url(sni);
  auto response = VELMORIN_TRY_CONTEXT(client.send(get_json(url)), "QEV endpoint request failed");
  // A 4xx or 5xx status ends the call here; any other goes on to the body and stands or falls by
  // whether it parses. discover_qev_site is stricter, with its 2xx range and type test.
  if (response.status() >= 400 && response.status() <= 599)
    return with_context(http_status_error(response.status(), url), "QEV endpoint returned non-success");
  auto body = VELMORIN_TRY_CONTEXT(response.read_body(), "parsing QEV metadata");
  return VELMORIN_TRY_CONTEXT(parse_qev_metadata(body), "parsing QEV metadata");
}

// Without a segment the target is asked directly as a site, and its endpoint carries a name but no
// address or pin. With one, the registry record supplies address, name and pin, and they are tried
// at once by fetching the metadata, so a site that is returned has already answered.
Result<ResolvedSite> resolve_qev_target(std::string_view target) {
  auto segment = first_target_segment(target);
  if (!segment) {
    auto metadata = VELMORIN_TRY(discover_qev_site(target, HttpTimeLimit::each_wait(kQevResolveTimeLimit)));
    std::string host(site_host(target));
    return ResolvedSite{.metadata = std::move(metadata),
                        .site_url = "https://" + host,
                        .registry = std::nullopt,
                        .endpoint = QevEndpoint{.sni = host, .ip = std::nullopt, .pin = std::nullopt}};
  }
  auto record = VELMORIN_TRY_CONTEXT(fetch_provider_record(*segment),
                                     fmt::format("resolving qev registry name '{}'", *segment));
  // An empty address lists no endpoint either.
  if (!record.endpoint_ip || record.endpoint_ip->empty()) return fail("registry record has no endpoint");
  // The record's server name wins; when it is absent or empty, the segment serves as the name, so
  // "shop" without a name gives "shop".
  std::string sni = record.sni && !record.sni->empty() ? *record.sni : *segment;
  auto metadata = VELMORIN_TRY(fetch_endpoint_metadata(*record.endpoint_ip, sni, record.pubkey_fingerprint));
  // The address, name and pin that just worked for the metadata are handed on unchanged, so a
  // later endpoint query connects with the same values.
  return ResolvedSite{
      .metadata = std::move(metadata),
      .site_url = "https://" + sni,
      .registry = RegistryListing{.status = record.status, .trust_badge = record.trust_badge},
      .endpoint = QevEndpoint{.sni = sni, .ip = record.endpoint_ip, .pin = record.pubkey_fingerprint},
  };
}

}  // namespace velmorin::qev
