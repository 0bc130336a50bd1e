#pragma once
// What a link's scheme means for the browser: the web engine's to follow, a
// QEV address, another application's, or refused.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velmorin {

namespace scheme_class {
struct Web {};  // the web engine handles the address
struct QevLink {
  std::string target;  // the text after "qev:" without leading and trailing "/"
  friend bool operator==(const QevLink&, const QevLink&) = default;
};
struct External {
  std::string scheme;  // lower-cased
  friend bool operator==(const External&, const External&) = default;
};
struct Blocked {
  std::string scheme;  // lower-cased
  friend bool operator==(const Blocked&, const Blocked&) = default;
};
inline bool operator==(const Web&, const Web&) {
  return true;
}
}  // namespace scheme_class

using SchemeClass =
    std::variant<scheme_class::Web, scheme_class::QevLink, scheme_class::External, scheme_class::Blocked>;

// Pure; never fails. An address without a valid scheme is the engine's.
SchemeClass classify_url_scheme(std::string_view url);

// Another application's or refused: the external-link handling decides.
inline bool is_external_or_blocked(const SchemeClass& scheme) {
  return std::holds_alternative<scheme_class::External>(scheme) ||
         std::holds_alternative<scheme_class::Blocked>(scheme);
}

// The address as the question shows it: at most 160 characters, then "…".
std::string shorten_url_for_prompt(std::string_view url);

// The question's title and text for an address another application may open.
// `site_label` names the page the link came from.
inline constexpr std::string_view kExternalLinkQuestionTitle = "Open in another app?";
std::string external_link_question(std::string_view site_label, std::string_view scheme,
                                   std::string_view url);

// Questions come at most one per 1.5 s: a link that arrives sooner after the
// last one (or when the clock reads earlier than it) is dropped unasked.
using QuestionClock = std::chrono::steady_clock;
bool may_ask_about_external_link(std::optional<QuestionClock::time_point> last_question,
                                 QuestionClock::time_point now);

// The status notice for a refused link.
std::string blocked_scheme_notice(std::string_view scheme);

}  // namespace velmorin
