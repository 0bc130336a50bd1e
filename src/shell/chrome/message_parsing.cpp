/*
 * Turns pieces of message text into typed values, and gives none instead of a partial value when
 * the text does not have the expected form. Splitting returns views into the caller's text, which
 * has to outlive them.
 */
#include "shell/chrome/message_parsing.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "shell/core/tab.h"

namespace velmorin {

namespace {

template <class Unsigned>
std::optional<Unsigned> parse_unsigned(std::string_view text) {
  // One sign is dropped, so "+7" is 7, while "+" alone is empty and "++7" fails at the second
  // sign.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  Unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<Unsigned>(c - '0');
    // Tested before multiplying, as unsigned overflow would wrap silently. In 32 bits, 429496729
    // may still take a 5 to reach 4294967295, but a 6 is refused.
    if (value > (std::numeric_limits<Unsigned>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> split_at_delimiter(std::string_view text,
                                                                                char delimiter) {
  const auto at = text.find(delimiter);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(0, at), text.substr(at + 1)};
}

std::optional<std::uint32_t> parse_message_id(std::string_view text) {
  return parse_unsigned<std::uint32_t>(text);
}

std::optional<std::size_t> parse_message_index(std::string_view text) {
  return parse_unsigned<std::size_t>(text);
}

std::optional<double> parse_message_coordinate(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  // Parsing has to stop exactly at the end, so "12px" is refused and not read as 12.
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  // from_chars reports a value beyond the range of a double as out of range;
  // its "nan" and "inf" spellings parse and are refused here.
  if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::string> page_may_navigate_tab(std::string text, const std::vector<Tab>& tabs,
                                                 std::uint32_t tab_id) {
  const Tab* tab = find_tab(tabs, tab_id);
  if (!tab) return std::nullopt;
  // A shell page written for an earlier load has a serial that no longer matches, so its late
  // request is dropped.
  if (tab->https_stop_url || (tab->page_serial && *tab->page_serial == tab->load_serial)) return text;
  return std::nullopt;
}

std::optional<std::string> take_optional_string(std::optional<std::string> text, bool keep) {
  if (!keep) return std::nullopt;
  return text;
}

}  // namespace velmorin
