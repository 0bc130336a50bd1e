#pragma once
// The QEV client transport: discovery of a site's metadata on port 710,
// questions answered as one JSON reply or as a stream folded while it arrives,
// the per-endpoint client (fixed address, pinned TLS when the registry names a
// key), and the resolution of a qev:// target directly or through the registry.
// Every operation blocks its (worker) thread, builds its own client and shares
// nothing with other calls.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "qev/endpoint.h"
#include "qev/http_client.h"
#include "qev/metadata.h"
#include "qev/records.h"
#include "qev/stream_fold.h"

namespace velmorin::qev {

struct ResolvedSite {
  QevMetadata metadata;
  std::string site_url;  // "https://" followed by the site host or the endpoint's sni
  std::optional<RegistryListing> registry;
  QevEndpoint endpoint;
};

inline constexpr std::chrono::seconds kQevQueryTimeLimit{10};
inline constexpr std::chrono::seconds kQevStreamTimeLimit{60};
inline constexpr std::chrono::seconds kQevResolveTimeLimit{10};
// A typed bare host is tried as a QEV site for at most this long, in all.
inline constexpr std::chrono::milliseconds kQevProbeTimeLimit{1500};
// A streamed answer ends in an error once its body grows past this.
inline constexpr std::size_t kMaxStreamAnswerBytes = std::size_t{2} << 20;

// Asked between the pieces of a streamed answer: true when nobody waits for
// the answer any more, which ends the read and closes the connection.
using StopCheck = std::function<bool()>;

// Fetches a site's metadata from "https://{host}:710{path}". Resolving an
// address gives each wait kQevResolveTimeLimit; the QEV-first probe and the
// direct try of a name give the whole call HttpTimeLimit::total(kQevProbeTimeLimit).
Result<QevMetadata> discover_qev_site(std::string_view site, HttpTimeLimit time_limit);

// Posts the query; with a progress callback a streamed reply is folded while it arrives.
Result<QevResponse> post_qev_query(const HttpClient& client, const std::string& url, const QevQuery& query,
                                   const ProgressCallback& progress = {}, const StopCheck& stop = {});

Result<QevResponse> query_qev_site(std::string_view site, const QevQuery& query);
Result<QevResponse> query_qev_site_stream(std::string_view site, const QevQuery& query,
                                          const ProgressCallback& progress, const StopCheck& stop = {});
Result<QevResponse> query_qev_endpoint(std::string_view ip, std::string_view sni,
                                       const std::optional<std::string>& pin, const QevQuery& query);
Result<QevResponse> query_qev_endpoint_stream(std::string_view ip, std::string_view sni,
                                              const std::optional<std::string>& pin, const QevQuery& query,
                                              const ProgressCallback& progress, const StopCheck& stop = {});

// A client that connects to "{ip}:710" for the name `sni`: pinned when `pin` is
// given and not empty, otherwise with ordinary certificate validation for `sni`.
Result<HttpClient> build_endpoint_client(std::string_view ip, std::string_view sni,
                                         const std::optional<std::string>& pin,
                                         std::chrono::seconds time_limit);

// The pinned client: `sni` is reached at `ip`:`port` without a DNS lookup and
// sent as the TLS server name; the certificate must carry the pinned key.
Result<HttpClient> build_pinned_client(std::string_view sni, std::string_view ip, std::uint16_t port,
                                       std::string_view pin, HttpTimeLimit time_limit,
                                       std::string_view user_agent);

Result<QevMetadata> fetch_endpoint_metadata(std::string_view ip, std::string_view sni,
                                            const std::optional<std::string>& pin);

// A target is a host with an optional path, or a registry provider id.
Result<ResolvedSite> resolve_qev_target(std::string_view target);

}  // namespace velmorin::qev
