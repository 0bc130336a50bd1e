#pragma once
// UTF-8 and Unicode helpers. Texts are UTF-8 throughout the program.

#include <string>
#include <string_view>

#include "base/ascii.h"

namespace velmorin {

bool is_valid_utf8(std::string_view text);
// Replaces every ill-formed sequence with U+FFFD.
std::string to_valid_utf8(std::string_view text);

// Unicode White_Space property of a code point.
bool is_unicode_whitespace(char32_t c);
// Removes Unicode white space (White_Space) from both ends.
std::string_view trim_unicode_whitespace(std::string_view text);
// Removes ASCII blanks, tabs, line feeds, carriage returns, form feeds from both ends.
std::string_view trim_ascii_whitespace(std::string_view text);

bool is_unicode_alphanumeric(char32_t c);
// Full Unicode upper-casing ("ß" becomes "SS").
std::string to_upper_unicode(std::string_view text);
// Full Unicode default lower-casing ("İ" becomes "i̇", a final sigma "ς").
std::string to_lower_unicode(std::string_view text);

// The longest prefix of at most `limit` code points; never splits a UTF-8
// sequence (a stray byte counts as one code point, as next_code_point reads it).
std::string_view first_code_points(std::string_view text, std::size_t limit);
// The text when it has at most `limit` code points, else its first `limit`
// code points followed by "…".
std::string cut_with_ellipsis(std::string_view text, std::size_t limit);

// Decodes the code point at `pos` and advances it; invalid bytes give U+FFFD and advance by one.
char32_t next_code_point(std::string_view text, std::size_t& pos);
void append_utf8(char32_t c, std::string& out);

}  // namespace velmorin
