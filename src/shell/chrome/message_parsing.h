#pragma once
// Reading the short text messages of the chrome and of pages: exact prefixes,
// strict numbers, and the guard on a page's request to move its tab.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmorin {

struct Tab;

// Splits at the first occurrence of the delimiter: (text before, text after).
std::optional<std::pair<std::string_view, std::string_view>> split_at_delimiter(std::string_view text,
                                                                                char delimiter);

// An id: an unsigned 32-bit decimal, an optional leading "+", digits only,
// no blanks, no overflow.
std::optional<std::uint32_t> parse_message_id(std::string_view text);
// An index: the same form, machine-word sized.
std::optional<std::size_t> parse_message_index(std::string_view text);
// A coordinate: a plain decimal number ("-12.5", "3e2"); no blanks, no "+",
// and never NaN, an infinity or beyond the range of a double.
std::optional<double> parse_message_coordinate(std::string_view text);

// The text back when the tab exists and still shows the page that may move it
// (the HTTPS-only notice, or the shell page of its current load).
std::optional<std::string> page_may_navigate_tab(std::string text, const std::vector<Tab>& tabs,
                                                 std::uint32_t tab_id);

// The text when `keep` is set, else none.
std::optional<std::string> take_optional_string(std::optional<std::string> text, bool keep);

}  // namespace velmorin
