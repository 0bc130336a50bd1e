#include "passwords/lower_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace velmorin {

std::string to_lower_unicode(std::string_view text) {
  // Plain ASCII, the common case, lower-cases the same without the round trip through UTF-16.
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  auto lower = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  lower.toLower(icu::Locale::getRoot());
  std::string out;
  lower.toUTF8String(out);
  return out;
}

}  // namespace velmorin
