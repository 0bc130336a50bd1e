#include "shell/answers/qev_probe.h"

#include <fmt/core.h>

#include <chrono>
#include <utility>

#include "base/thread.h"
#include "qev/client.h"
#include "shell/core/shell_state.h"

namespace velmorin {

void start_qev_probe(ShellState& state, std::uint32_t tab_id, const std::string& host, std::uint64_t serial) {
  // The thread gets copies only; spawn_detached ends the program when no
  // thread can be made.
  spawn_detached(
      [proxy = state.proxy, host, tab_id, serial] { run_qev_probe_thread(proxy, host, tab_id, serial); });
}

void run_qev_probe_thread(ShellProxy proxy, std::string host, std::uint32_t tab_id, std::uint64_t serial) {
  const auto started = std::chrono::steady_clock::now();
  auto metadata = qev::discover_qev_site(host, HttpTimeLimit::total(qev::kQevProbeTimeLimit));
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
          .count();
  if (!metadata) {
    (void)proxy.post(user_event::QevFallbackUrl{std::move(host), serial, tab_id});
    return;
  }
  if (metadata->app) {
    user_event::QevAppUrl found;
    found.app_url = resolve_site_link("https://" + host, metadata->app->url);
    found.console_line = fmt::format("probe {} \u2192 QEV app \u00b7 {} ms", host, elapsed);
    found.target = std::move(host);
    found.serial = serial;
    found.tab = tab_id;
    (void)proxy.post(std::move(found));
    return;
  }
  // TODO(answers pages): the conversation page of the site goes into `html`.
  user_event::QevPage page;
  page.console_line = fmt::format("probe {} \u2192 QEV \u00b7 {} ms", host, elapsed);
  page.title = metadata->site.name;
  page.target = std::move(host);
  page.serial = serial;
  page.tab = tab_id;
  page.found = true;
  (void)proxy.post(std::move(page));
}

std::string resolve_site_link(std::string_view base, std::string_view link) {
  if (link.starts_with("http://") || link.starts_with("https://")) return std::string(link);
  while (base.ends_with('/')) base.remove_suffix(1);
  std::string joined(base);
  if (!link.starts_with('/')) joined += '/';
  joined += link;
  return joined;
}

}  // namespace velmorin
