/*
 * Lowers and compares text by changing only the letters A to Z, so the locale has no effect and
 * the bytes of multi-byte UTF-8 characters pass through unchanged.
 */
#include "base/ascii.h"

namespace velmorin {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  // The loop is bounded by a alone, so unequal lengths must be ruled out before b is indexed.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ascii_nocase(text.substr(0, prefix.size()), prefix);
}

}  // namespace velmorin
