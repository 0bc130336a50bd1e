/*
 * Cleans device names in two ways that share one sanitizing pass. The name this device sends is
 * also split into words and joined with single blanks, while a listed name keeps its inner
 * spacing. Both are cut after cleaning, so dropped characters do not use up the limit.
 */
#include "sync/device_name.h"

#include "base/unicode.h"

namespace velmorin {
namespace {

// Invisible characters that could hide or reorder what a person reads.
bool is_dropped_label_char(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0x061C || c == 0xFEFF;
}

}  // namespace

void append_sanitized_label_chars(std::string_view text, std::string& out) {
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_code_point(text, pos);
    // White space is tested first: tab and line feed also lie in the dropped range, and dropping
    // them would run two words together.
    if (is_unicode_whitespace(c))
      out.push_back(' ');
    else if (!is_dropped_label_char(c))
      append_utf8(c, out);
  }
}

// The words are views into the text, which must outlive them.
std::vector<std::string_view> split_device_name_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t word_start = 0;
  bool in_word = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const bool blank = is_unicode_whitespace(next_code_point(text, pos));
    if (blank && in_word) words.push_back(text.substr(word_start, at - word_start));
    if (!blank && !in_word) word_start = at;
    in_word = !blank;
  }
  if (in_word) words.push_back(text.substr(word_start));
  return words;
}

std::string normalize_device_name(std::string_view text) {
  std::string sanitized;
  append_sanitized_label_chars(text, sanitized);
  std::string joined;
  for (std::string_view word : split_device_name_words(sanitized)) {
    if (!joined.empty()) joined.push_back(' ');
    joined.append(word);
  }
  // The cut can fall just after a blank: a 59-character word followed by another leaves 59
  // characters and a blank, which the trim takes off.
  std::string name(trim_unicode_whitespace(first_code_points(joined, kMaxDeviceNameChars)));
  if (name.empty()) return "A Velmorin browser";
  return name;
}

std::string clean_listed_device_name(std::string_view text, std::string_view fallback) {
  std::string sanitized;
  append_sanitized_label_chars(text, sanitized);
  std::string name(first_code_points(sanitized, kMaxDeviceNameChars));
  if (trim_unicode_whitespace(name).empty()) return std::string(fallback);
  return name;
}

}  // namespace velmorin
