#include "passwords/lower_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace velmorin {

std::string to_lower_unicode(std::string_view text) {
  auto lower = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  lower.toLower(icu::Locale::getRoot());
  std::string out;
  lower.toUTF8String(out);
  return out;
}

}  // namespace velmorin
