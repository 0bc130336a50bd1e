#include "shell/answers/qev_probe.h"

#include <fmt/core.h>

#include <chrono>
#include <utility>

#include "base/thread.h"
#include "qev/client.h"
#include "shell/answers/qev_address.h"
#include "shell/core/shell_state.h"

namespace velmorin {

void start_qev_probe(ShellState& state, std::uint32_t tab_id, const std::string& host, std::uint64_t serial) {
  // The thread gets copies only; start_worker ends the program when no
  // thread can be made.
  start_worker(
      [proxy = state.proxy, host, tab_id, serial] { run_qev_probe_thread(proxy, host, tab_id, serial); });
}

void run_qev_probe_thread(ShellProxy proxy, std::string host, std::uint32_t tab_id, std::uint64_t serial) {
  const auto started = std::chrono::steady_clock::now();
  auto metadata = qev::discover_qev_site(host, HttpTimeLimit::total(qev::kQevProbeTimeLimit));
  const std::uint64_t ms = elapsed_ms_since(started);
  // The error is dropped on purpose of the fallback: whatever made discovery fail, a time-out
  // included, the tab goes on to the web page.
  if (!metadata) {
    (void)proxy.post(user_event::QevFallbackUrl{std::move(host), serial, tab_id});
    return;
  }
  (void)proxy.post(probe_site_event(host, std::move(*metadata), serial, tab_id, ms));
}

UserEvent probe_site_event(const std::string& host, qev::QevMetadata metadata, std::uint64_t serial,
                           std::uint32_t tab_id, std::uint64_t ms) {
  qev::ResolvedSite site{std::move(metadata), "https://" + host, std::nullopt, {}};
  UserEvent event = qev_site_event(host, std::move(site), serial, tab_id,
                                   fmt::format("probe {} \u2192 QEV \u00b7 {} ms", host, ms),
                                   fmt::format("probe {} \u2192 QEV app \u00b7 {} ms", host, ms));
  // Without an endpoint, questions go to the host by its own name.
  if (auto* page = std::get_if<user_event::QevPage>(&event.kind)) page->endpoint.reset();
  if (auto* app = std::get_if<user_event::QevAppUrl>(&event.kind)) app->endpoint.reset();
  return event;
}

// Absolute links pass unchanged. Otherwise exactly one slash is put at the joint: base "b//" with
// link "app" or "/app" gives "b/app", and an empty link gives "b/".
std::string resolve_site_link(std::string_view base, std::string_view link) {
  if (link.starts_with("http://") || link.starts_with("https://")) return std::string(link);
  while (base.ends_with('/')) base.remove_suffix(1);
  std::string joined(base);
  if (!link.starts_with('/')) joined += '/';
  joined += link;
  return joined;
}

}  // namespace velmorin
