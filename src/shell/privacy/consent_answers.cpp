#include "shell/privacy/consent_answers.h"

#include "pages/url_origin.h"
#include "privacy/cookie_banners.h"
#include "profile/audit_log.h"
#include "shell/core/shell_state.h"

namespace velmorin {
namespace {

constexpr auto kConsentLineEvery = std::chrono::hours(24);

// True when `site` may write its line now, which then counts: one a day
// across every tab and window, so a page that reloads itself under host
// names in turn cannot push the user's older entries out of the log.
bool take_daily_consent_line(ShellSideTables& tables, std::string_view site) {
  const auto now = tables.consent_clock();
  std::erase_if(tables.consent_lines,
                [&](const auto& entry) { return now - entry.second >= kConsentLineEvery; });
  return tables.consent_lines.try_emplace(std::string(site), now).second;
}

}  // namespace

void record_consent_answer(ShellState& state, std::uint32_t tab_id, std::string_view page_url,
                           std::string_view message) {
  const auto label = consent_tool_label(message);
  auto host = extract_http_host(page_url);
  if (!label || !host) return;
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab || tab->page_consent_recorded || tab->consent_host == *host) return;
  // Private tabs' lines name no site, so they share one allowance, and no
  // host of theirs is kept.
  const std::string_view site = tab->is_private ? kPrivateTabSite : std::string_view(*host);
  if (!take_daily_consent_line(state.tables, site)) return;
  append_audit_entry("consent", format_cookie_banner_notice(site, *label));
  tab->consent_host = std::move(*host);
  tab->page_consent_recorded = true;
}

}  // namespace velmorin
