#pragma once
// ASCII-only letter case. Kept apart from the Unicode helpers so that code
// loaded into page processes, which has no ICU, can use them.

#include <string>
#include <string_view>

namespace velmorin {

std::string ascii_lower(std::string_view text);
bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix);
bool equals_ascii_nocase(std::string_view a, std::string_view b);

}  // namespace velmorin
