#pragma once
// Percent escapes shared by the query and file-address encoders.

#include <string>
#include <string_view>

namespace velmorin {

// Appends "%" and the byte as two upper-case hex digits.
void append_percent_escape(unsigned char byte, std::string& out);

// "%" followed by two hex digits (either case) becomes that byte; every other
// byte, a lone "%" included, stays as it is. The result may not be valid UTF-8.
std::string percent_decode_bytes(std::string_view text);

// Form decoding of one query component: "+" is a blank and "%" with two hex
// digits (either case) that byte; a lone "%" stays; invalid UTF-8 becomes
// U+FFFD. Never fails.
std::string decode_query_component(std::string_view text);

}  // namespace velmorin
