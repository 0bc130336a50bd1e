#pragma once
// Full Unicode default lower-casing ("İ" becomes "i̇", a final sigma "ς").

#include <string>
#include <string_view>

namespace velmorin {

std::string to_lower_unicode(std::string_view text);

}  // namespace velmorin
