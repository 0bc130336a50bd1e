#pragma once
// Readers of the downloaded filter lists (the EasyList syntax): the plain
// host rules and the site-specific element hiding rules. Everything the
// browser cannot use exactly (paths, wildcards, options, exceptions,
// extended selectors) is skipped, never guessed at.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "privacy/hiding_map.h"

namespace velmorin {

inline constexpr std::size_t kMaxSelectorsPerDomain = 200;
inline constexpr std::size_t kMaxSelectorBytes = 500;

// Calls `visit` with every line, split at LF (one CR before the LF dropped)
// and trimmed of Unicode white space.
void for_each_list_line(std::string_view text, const std::function<void(std::string_view)>& visit);

// The hosts of the "||host^" rules (optionally "$third-party"), lower case,
// sorted by bytes, without repeats.
std::vector<std::string> parse_blocked_hosts(std::string_view text);

// The "domains##selector" rules, per domain, at most 200 selectors each.
HidingMap parse_hiding_rules(std::string_view text);

// ASCII letters, digits, "-" and "." only, with at least one ".".
bool is_plain_domain(std::string_view text);

}  // namespace velmorin
