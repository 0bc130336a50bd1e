#pragma once
// Byte-to-text encodings: lower-case hex, standard base64 and URL-safe base64.
// Decoders are strict: they refuse anything that is not the canonical form.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmorin {

using Bytes = std::vector<std::uint8_t>;

// The value of one hex digit of either case, or -1 for any other character.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends two lower-case hex digits per byte; the text's earlier content stays in front.
void append_hex_lower(std::span<const std::uint8_t> bytes, std::string& out);
std::string hex_lower(std::span<const std::uint8_t> bytes);
// Either case of digits; an odd length or another character gives none.
std::optional<Bytes> decode_hex(std::string_view text);

// Standard alphabet with "=" padding.
std::string encode_base64(std::span<const std::uint8_t> bytes);
std::optional<Bytes> decode_base64(std::string_view text);
// URL-safe alphabet ("-" and "_"), without padding; decoding refuses padding,
// white space and non-zero trailing bits.
std::string encode_base64url(std::span<const std::uint8_t> bytes);
std::optional<Bytes> decode_base64url(std::string_view text);

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace velmorin
