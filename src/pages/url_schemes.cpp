/*
 * Sorts a link's address by the text before its first colon and words the messages that follow
 * from the result. Classification falls through a fixed order: no valid scheme or an engine scheme
 * is Web, qev becomes a QevLink, listed or one-letter schemes are Blocked, and what remains is
 * External only if the whole address passes a length and character test. The functions keep no
 * state, so the caller holds the time of the last question and passes it in.
 */
#include "pages/url_schemes.h"

#include <algorithm>
#include <array>

#include "base/unicode.h"

namespace velmorin {

namespace {

constexpr std::array<std::string_view, 10> kWebSchemes{"ws",   "wss",  "http",  "https",      "data",
                                                       "blob", "file", "about", "javascript", "view-source"};

// Schemes whose handlers run code or reach into the system on a click.
constexpr std::array<std::string_view, 26> kBlockedSchemes{"vbscript",
                                                           "jscript",
                                                           "shell",
                                                           "ms-msdt",
                                                           "search",
                                                           "search-ms",
                                                           "ms-cxh",
                                                           "ms-cxh-full",
                                                           "ms-officecmd",
                                                           "ms-appinstaller",
                                                           "ms-excel",
                                                           "ms-word",
                                                           "ms-powerpoint",
                                                           "jar",
                                                           "res",
                                                           "intent",
                                                           "chrome",
                                                           "chrome-extension",
                                                           "edge",
                                                           "opera",
                                                           "mk",
                                                           "its",
                                                           "ms-its",
                                                           "hcp",
                                                           "telnet",
                                                           "rlogin"};

constexpr std::size_t kMaxExternalBytes = 2048;
constexpr std::size_t kPromptCharacters = 160;

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// Also weeds out text before a colon that is no scheme at all: "/a?t=1:2" yields "/a?t=1", which
// doesn't begin with a letter, so the address goes to the engine.
bool is_valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !is_ascii_letter(scheme.front())) return false;
  return std::ranges::all_of(scheme, [](char c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
  });
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view scheme) {
  // Matches byte for byte, so the caller must lower-case the scheme first and the lists must stay
  // in lower case.
  return std::ranges::find(list, scheme) != list.end();
}

// No white space, no control character and none of the characters a
// handler's command line or a URL parser might take apart.
bool safe_to_hand_off(std::string_view url) {
  // Ill-formed bytes are nothing to hand another program.
  if (url.size() > kMaxExternalBytes || !is_valid_utf8(url)) return false;
  // Tests decoded code points, not bytes: "É" is stored as C3 89, and a byte test would take 89
  // for a control character between 7F and 9F. Decoding relies on the UTF-8 check above.
  std::size_t pos = 0;
  while (pos < url.size()) {
    const char32_t c = next_code_point(url, pos);
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || is_unicode_whitespace(c)) return false;
    if (c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`') return false;
  }
  return true;
}

}  // namespace

SchemeClass classify_url_scheme(std::string_view url) {
  using namespace scheme_class;
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return Web{};
  const std::string_view raw_scheme = url.substr(0, colon);
  if (!is_valid_scheme(raw_scheme)) return Web{};
  const std::string scheme = ascii_lower(raw_scheme);
  if (listed(kWebSchemes, scheme)) return Web{};
  if (scheme == "qev") {
    std::string_view target = url.substr(colon + 1);
    while (target.starts_with('/')) target.remove_prefix(1);
    while (target.ends_with('/')) target.remove_suffix(1);
    if (target.empty()) return Blocked{scheme};
    return QevLink{std::string(target)};
  }
  // A Windows drive path looks like a one-letter scheme: "C:\dir" gives "c" and is blocked.
  if (listed(kBlockedSchemes, scheme) || scheme.size() == 1) return Blocked{scheme};
  if (!safe_to_hand_off(url)) return Blocked{scheme};
  return External{scheme};
}

std::string shorten_url_for_prompt(std::string_view url) {
  return cut_with_ellipsis(url, kPromptCharacters);
}

std::string external_link_question(std::string_view site_label, std::string_view scheme,
                                   std::string_view url) {
  // Only the address is shortened; the label and the scheme appear in full.
  return std::string(site_label) + " wants to open a \u201c" + std::string(scheme) +
         ":\u201d link in another app:\n\n" + shorten_url_for_prompt(url) + "\n\nOpen it?";
}

bool may_ask_about_external_link(std::optional<QuestionClock::time_point> last_question,
                                 QuestionClock::time_point now) {
  using namespace std::chrono_literals;
  // With the last question at 10.0 s, 11.4 s is too soon and 11.5 s is allowed. This only answers;
  // the caller must store the time when it asks.
  return !last_question || (now >= *last_question && now - *last_question >= 1500ms);
}

std::string blocked_scheme_notice(std::string_view scheme) {
  return "Velmorin doesn't open \u201c" + std::string(scheme) + ":\u201d links";
}

}  // namespace velmorin
