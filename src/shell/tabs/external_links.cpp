#include "shell/tabs/external_links.h"

#include "base/overloaded.h"
#include "pages/url_schemes.h"
#include "shell/core/shell_state.h"
#include "shell/window/chrome_updates.h"

namespace velmorin {

namespace {

// The part of an address after "://" up to the first "/", "?" or "#",
// without user information ("bank.example@evil.example" must not read as the
// bank); "This page" for an address without "://" or an empty part.
std::string question_site_label(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return "This page";
  const std::string_view rest = url.substr(scheme_end + 3);
  std::string_view site = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = site.rfind('@'); at != std::string_view::npos) site.remove_prefix(at + 1);
  return site.empty() ? "This page" : std::string(site);
}

void ask_and_open(ShellState& state, const std::string& asking_url, const std::string& url,
                  const std::string& scheme) {
  std::optional<QuestionClock::time_point>& last = state.tables.last_external_question;
  // A page that fires links in a row gets one question, not a wall of them.
  if (!may_ask_about_external_link(last, state.tables.question_clock()) || !state.platform) return;
  const bool yes =
      state.platform->ask_yes_no(std::string(kExternalLinkQuestionTitle),
                                 external_link_question(question_site_label(asking_url), scheme, url),
                                 state.window.native_window.get());
  // The pause runs from the answer: links queued while the question was open are not asked at once.
  last = state.tables.question_clock();
  // A failure to start the handler is not reported: the user sees nothing open.
  if (yes) (void)state.platform->open_uri_externally(url);
}

}  // namespace

void handle_external_link(ShellState& state, std::uint32_t tab_id, const std::string& url,
                          const std::optional<std::string>& document_url) {
  const Tab* tab = find_tab(state.window.tabs, tab_id);
  const std::string asking_url = document_url ? *document_url : tab ? tab->url : std::string();
  std::visit(
      Overloaded{
          [&](const scheme_class::Blocked& blocked) {
            show_status_toast(state, blocked_scheme_notice(blocked.scheme));
          },
          [&](const scheme_class::External& external) { ask_and_open(state, asking_url, url, external.scheme); },
          [](const scheme_class::Web&) {},
          [](const scheme_class::QevLink&) {},
      },
      classify_url_scheme(url));
}

}  // namespace velmorin
