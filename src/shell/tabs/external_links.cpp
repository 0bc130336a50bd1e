#include "shell/tabs/external_links.h"

#include <algorithm>
#include <array>

#include "base/unicode.h"
#include "shell/core/shell_state.h"
#include "shell/window/chrome_updates.h"

namespace velmorin {

namespace {

constexpr std::array<std::string_view, 10> kWebSchemes = {
    "http", "https", "about", "data", "blob", "file", "javascript", "ws", "wss", "view-source"};

// Schemes that run programs or reach system settings and search.
constexpr std::array<std::string_view, 6> kBlockedSchemes = {"vbscript",  "shell",  "ms-msdt",
                                                             "search-ms", "search", "ms-officecmd"};

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

SchemeClass classify_url_scheme(std::string_view url) {
  const std::string text(trim_unicode_whitespace(url));
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return {SchemeClass::Web, {}};
  const std::string scheme = ascii_lower(std::string_view(text).substr(0, colon));
  const bool well_formed =
      scheme[0] >= 'a' && scheme[0] <= 'z' && std::all_of(scheme.begin(), scheme.end(), is_scheme_char);
  // "localhost:8080" and other text before a colon is no scheme of its own.
  if (!well_formed) return {SchemeClass::Web, {}};
  if (std::ranges::find(kWebSchemes, scheme) != kWebSchemes.end()) return {SchemeClass::Web, {}};
  if (scheme == "qev") {
    std::string_view query = std::string_view(text).substr(colon + 1);
    while (query.starts_with('/')) query.remove_prefix(1);
    while (query.ends_with('/')) query.remove_suffix(1);
    return {SchemeClass::Qev, std::string(query)};
  }
  if (std::ranges::find(kBlockedSchemes, scheme) != kBlockedSchemes.end() || scheme.starts_with("ms-"))
    return {SchemeClass::Blocked, std::string(url)};
  return {SchemeClass::External, std::string(url)};
}

void handle_external_link(ShellState& state, std::uint32_t tab_id, const std::string& url) {
  const SchemeClass scheme = classify_url_scheme(url);
  if (scheme.kind == SchemeClass::Blocked) {
    show_toast_in_tab(state.window.tabs, tab_id, "Velmorin does not open links of this kind.");
    return;
  }
  if (scheme.kind != SchemeClass::External) return;
  if (state.platform->ask_yes_no("Open in another app?",
                                 "This link wants to open another application:\n" + url))
    (void)state.platform->open_uri_externally(url);
}

}  // namespace velmorin
