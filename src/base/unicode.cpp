#include "base/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace velmorin {

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  UChar32 c = 0;
  int32_t i = static_cast<int32_t>(pos);
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
  pos = static_cast<std::size_t>(i);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void append_utf8(char32_t c, std::string& out) {
  uint8_t buf[U8_MAX_LENGTH];
  int32_t len = 0;
  UBool error = false;
  U8_APPEND(buf, len, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
  if (error) return append_utf8(U'\uFFFD', out);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
}

std::string_view first_code_points(std::string_view text, std::size_t limit) {
  std::size_t pos = 0;
  for (std::size_t count = 0; count < limit && pos < text.size(); ++count) next_code_point(text, pos);
  return text.substr(0, pos);
}

std::string cut_with_ellipsis(std::string_view text, std::size_t limit) {
  const std::string_view head = first_code_points(text, limit);
  if (head.size() == text.size()) return std::string(text);
  return std::string(head) + "\u2026";
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    UChar32 c = 0;
    int32_t i = static_cast<int32_t>(pos);
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    if (c < 0) return false;
    pos = static_cast<std::size_t>(i);
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) append_utf8(next_code_point(text, pos), out);
  return out;
}

bool is_unicode_whitespace(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_unicode_alphanumeric(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) || u_isdigit(static_cast<UChar32>(c));
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    if (!is_unicode_whitespace(next_code_point(text, next))) break;
    start = next;
  }
  std::size_t end = text.size();
  while (end > start) {
    // Step back to the start of the previous code point.
    std::size_t back = end - 1;
    while (back > start && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80) --back;
    std::size_t probe = back;
    char32_t c = next_code_point(text, probe);
    if (probe != end || !is_unicode_whitespace(c)) break;
    end = back;
  }
  return text.substr(start, end - start);
}

std::string_view trim_ascii_whitespace(std::string_view text) {
  constexpr std::string_view ws = " \t\n\r\f";
  auto start = text.find_first_not_of(ws);
  if (start == std::string_view::npos) return {};
  auto end = text.find_last_not_of(ws);
  return text.substr(start, end - start + 1);
}

std::string to_upper_unicode(std::string_view text) {
  auto upper = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  upper.toUpper(icu::Locale::getRoot());
  std::string out;
  upper.toUTF8String(out);
  return out;
}

std::string to_lower_unicode(std::string_view text) {
  // Plain ASCII, the common case, lower-cases the same without the round trip through UTF-16.
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return ascii_lower(text);
  auto lower = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  lower.toLower(icu::Locale::getRoot());
  std::string out;
  lower.toUTF8String(out);
  return out;
}

}  // namespace velmorin
