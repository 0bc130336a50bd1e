/*
 * Writes and reads percent escapes over raw bytes, leaving UTF-8 repair to the query decoder.
 */
#include "profile/percent_encoding.h"

#include "base/encoding.h"
#include "base/unicode.h"

namespace velmorin {

void append_percent_escape(unsigned char byte, std::string& out) {
  constexpr std::string_view kUpperHex = "0123456789ABCDEF";
  out += '%';
  out += kUpperHex[byte >> 4];
  out += kUpperHex[byte & 0xF];
}

std::string percent_decode_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: in "a%4" the "%" is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_digit_value(text[i + 1]);
      int low = hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string decode_query_component(std::string_view text) {
  // Blanks are put in before decoding, so an escaped %2B still comes out as a plus sign.
  std::string blanks(text);
  for (char& c : blanks)
    if (c == '+') c = ' ';
  return to_valid_utf8(percent_decode_bytes(blanks));
}

}  // namespace velmorin
