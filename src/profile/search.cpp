/*
 * Builds search addresses in two steps: the query is form-encoded once, then placed either in the
 * user's template or after a built-in engine's prefix. An unusable template does not fail the
 * search: control falls through to the engine table, where the id "custom" matches nothing and the
 * first engine is taken.
 */
#include "profile/search.h"

#include <array>

#include "profile/percent_encoding.h"
#include "profile/prefs.h"

namespace velmorin {
namespace {

constexpr std::array<SearchEngine, 3> kSearchEngines = {{
    {"duckduckgo", "DuckDuckGo", "https://duckduckgo.com/?q="},
    {"brave", "Brave Search", "https://search.brave.com/search?q="},
    {"startpage", "Startpage", "https://www.startpage.com/do/search?q="},
}};

bool is_query_safe(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// The user's template with every "%s" replaced, when it is usable.
std::optional<std::string> expand_custom_template(std::string_view templ, std::string_view encoded) {
  if (templ.find("%s") == std::string_view::npos) return std::nullopt;
  if (!templ.starts_with("https://") && !templ.starts_with("http://")) return std::nullopt;
  std::string out;
  std::size_t from = 0;
  // Advancing by 2 steps over the marker in the template, never over inserted text, so nothing is
  // expanded twice. With "a%sb" and "x" the loop adds "a" and "x" and leaves from at 3; the line
  // after it adds the remaining "b".
  for (std::size_t at; (at = templ.find("%s", from)) != std::string_view::npos; from = at + 2) {
    out += templ.substr(from, at - from);
    out += encoded;
  }
  out += templ.substr(from);
  return out;
}

}  // namespace

std::span<const SearchEngine> search_engines() {
  return kSearchEngines;
}

bool is_search_engine_id(std::string_view id) {
  for (const auto& engine : kSearchEngines)
    if (engine.id == id) return true;
  return false;
}

std::string encode_query_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so bytes above 0x7F stay positive for the escape: "é" in UTF-8 is C3 A9 and
    // becomes "%C3%A9".
    auto c = static_cast<unsigned char>(ch);
    if (is_query_safe(c))
      out += ch;
    else if (c == ' ')
      out += '+';
    else
      append_percent_escape(c, out);
  }
  return out;
}

std::string build_search_url(const Prefs& prefs, std::string_view query) {
  std::string encoded = encode_query_component(query);
  if (prefs.search_engine == "custom") {
    if (auto custom = expand_custom_template(prefs.search_custom, encoded)) return *custom;
  }
  const SearchEngine* engine = &kSearchEngines[0];
  for (const auto& candidate : kSearchEngines)
    if (candidate.id == prefs.search_engine) engine = &candidate;
  return std::string(engine->prefix) + encoded;
}

}  // namespace velmorin
