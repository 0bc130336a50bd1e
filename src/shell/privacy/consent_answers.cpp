#include "shell/privacy/consent_answers.h"

#include "pages/url_origin.h"
#include "privacy/cookie_banners.h"
#include "profile/audit_log.h"
#include "shell/core/shell_state.h"

namespace velmorin {

void record_consent_answer(ShellState& state, std::uint32_t tab_id, std::string_view page_url,
                           std::string_view message) {
  const auto label = consent_tool_label(message);
  auto host = extract_http_host(page_url);
  if (!label || !host) return;
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab || tab->page_consent_recorded || tab->consent_host == *host) return;
  // A private tab's answer is recorded without naming the site.
  const std::string_view site = tab->is_private ? kPrivateTabSite : std::string_view(*host);
  append_audit_entry("consent", format_cookie_banner_notice(site, *label));
  tab->consent_host = std::move(*host);
  tab->page_consent_recorded = true;
}

}  // namespace velmorin
