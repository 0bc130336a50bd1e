/*
 * Turns filter list text into two kinds of result: a sorted vector of hosts to block, and a map
 * from domain to hiding selectors. Both parsers get trimmed lines from for_each_list_line and drop
 * a line at the first check it fails. is_plain_domain is their shared gate for host names, which
 * are stored in lower case.
 */
#include "privacy/filter_list.h"

#include <algorithm>
#include <array>

#include "base/unicode.h"

namespace velmorin {
namespace {

// Selector syntax of other rule kinds, which a plain style sheet cannot express.
constexpr std::array<std::string_view, 16> kUnsupportedSelectorParts = {
    "/*",       ":-abp-",   ":has-text(",     ":contains(",        ":matches-",    ":xpath(",
    ":upward(", ":remove(", ":style(",        ":min-text-length(", ":watch-attr(", ":others(",
    ":if(",     ":if-not(", ":nth-ancestor(", ":matches-path("};

// Markers of exception rules and extended rule kinds.
constexpr std::array<std::string_view, 4> kSkippedRuleMarkers = {"#@#", "#?#", "#$#", "#%#"};

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool is_usable_selector(std::string_view selector) {
  if (selector.empty() || selector.size() > kMaxSelectorBytes || selector.front() == '+') return false;
  // Each selector is later followed by a declaration block, so a brace inside it could close or
  // open a rule of its own.
  if (selector.find_first_of("\\{}<") != std::string_view::npos) return false;
  return std::none_of(kUnsupportedSelectorParts.begin(), kUnsupportedSelectorParts.end(),
                      [&](std::string_view part) { return contains(selector, part); });
}

}  // namespace

void for_each_list_line(std::string_view text, const std::function<void(std::string_view)>& visit) {
  std::size_t start = 0;
  // With `<=` the text after a final LF gets its own visit: "a\n" visits "a" and then an empty
  // line, and empty text gives one empty visit.
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(trim_unicode_whitespace(line));
    if (last) break;
    start = end + 1;
  }
}

bool is_plain_domain(std::string_view text) {
  bool has_dot = false;
  for (char c : text) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
    has_dot = has_dot || c == '.';
  }
  return has_dot;
}

std::vector<std::string> parse_blocked_hosts(std::string_view text) {
  std::vector<std::string> hosts;
  for_each_list_line(text, [&](std::string_view line) {
    if (!line.starts_with("||")) return;
    std::string_view rule = line.substr(2);
    if (auto dollar = rule.find('$'); dollar != std::string_view::npos) {
      // The option text must match whole: "||ads.example.com^$third-party" goes on as
      // "ads.example.com^", while "$third-party,script" drops the line.
      if (rule.substr(dollar + 1) != "third-party") return;
      rule = rule.substr(0, dollar);
    }
    if (!rule.ends_with('^')) return;
    rule.remove_suffix(1);
    if (rule.empty() || !is_plain_domain(rule)) return;
    hosts.push_back(ascii_lower(rule));
  });
  // unique removes only neighbours, so the sort has to come first.
  std::sort(hosts.begin(), hosts.end());
  hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
  return hosts;
}

HidingMap parse_hiding_rules(std::string_view text) {
  HidingMap map;
  for_each_list_line(text, [&](std::string_view line) {
    if (line.starts_with('!') || line.starts_with('[')) return;
    // Searched in the whole line, so a marker inside the selector drops the rule as well.
    for (auto marker : kSkippedRuleMarkers)
      if (contains(line, marker)) return;
    auto separator = line.find("##");
    if (separator == std::string_view::npos || separator == 0) return;  // generic rules are not used
    std::string_view domains = line.substr(0, separator);
    std::string_view selector = trim_unicode_whitespace(line.substr(separator + 2));
    if (!is_usable_selector(selector)) return;

    std::size_t start = 0;
    while (start <= domains.size()) {
      auto comma = domains.find(',', start);
      if (comma == std::string_view::npos) comma = domains.size();
      std::string_view piece = trim_unicode_whitespace(domains.substr(start, comma - start));
      // Moved on before the checks below, since their `continue` would otherwise retry the same
      // piece forever. After the last piece it becomes size + 1, which ends the loop.
      start = comma + 1;
      // Drops exclusions ("~domain"), wildcards and anything else unusual.
      if (!is_plain_domain(piece)) continue;
      // A key made here gets its first selector at once, as neither check below can stop an empty
      // list.
      auto& selectors = map[ascii_lower(piece)];
      if (selectors.size() >= kMaxSelectorsPerDomain) continue;
      if (std::find(selectors.begin(), selectors.end(), selector) != selectors.end()) continue;
      selectors.emplace_back(selector);
    }
  });
  return map;
}

}  // namespace velmorin
