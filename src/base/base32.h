#pragma once
// Crockford's base 32 ("0123456789ABCDEFGHJKMNPQRSTVWXYZ"), most significant bit first.
// Both directions write into caller buffers so that secret material (recovery
// codes) can stay in memory the caller wipes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmorin {

inline constexpr std::string_view kCrockfordBase32Alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// Symbols needed for `byte_count` bytes: every 5 bits give one, a short tail one more.
constexpr std::size_t crockford_base32_length(std::size_t byte_count) {
  return (byte_count * 8 + 4) / 5;
}

// Writes the symbols of `bytes` to the front of `out`, which must hold
// crockford_base32_length(bytes.size()) characters; leftover bits are padded with zeros.
void encode_crockford_base32(std::span<const std::uint8_t> bytes, std::span<char> out);
std::string encode_crockford_base32(std::span<const std::uint8_t> bytes);

// Lenient reading of typed symbols: letters in either case; tabs, line feeds,
// carriage returns, blanks and "-" skipped anywhere; "O" reads as 0, "I" and "L" as 1.
// "U" or any other character refuses the whole text. Bits after the last whole
// byte are ignored. Gives the number of bytes written to `out`, or none when the
// text is refused or decodes to more bytes than `out` holds.
std::optional<std::size_t> decode_crockford_base32(std::string_view text, std::span<std::uint8_t> out);

}  // namespace velmorin
