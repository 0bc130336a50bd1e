/*
 * Packs bytes into five-bit symbols and back through a small accumulator, in which pending counts
 * the low bits not yet written out. Decoding first maps each typed character to a value or to a
 * negative marker that skips it or refuses the text.
 */
#include "base/base32.h"

#include <cstdlib>

namespace velmorin {
namespace {

// Both markers are negative so that they cannot be mistaken for a symbol value, 0 to 31.
constexpr int kRefused = -1;
constexpr int kSkipped = -2;

// The value of a typed symbol, or kRefused / kSkipped.
int symbol_value(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  switch (c) {
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '-':
      return kSkipped;
    case 'O':
      return 0;
    case 'I':
    case 'L':
      return 1;
    case 'U':
      return kRefused;
    default:
      break;
  }
  auto at = kCrockfordBase32Alphabet.find(c);
  return at == std::string_view::npos ? kRefused : static_cast<int>(at);
}

}  // namespace

void encode_crockford_base32(std::span<const std::uint8_t> bytes, std::span<char> out) {
  // A buffer that is too small ends the program before anything is written past its end.
  if (out.size() < crockford_base32_length(bytes.size())) std::abort();
  std::uint32_t acc = 0;
  int pending = 0;
  std::size_t at = 0;
  for (std::uint8_t b : bytes) {
    acc = ((acc << 8) | b) & 0xfff;  // at most 12 bits are ever pending
    pending += 8;
    while (pending >= 5) {
      pending -= 5;
      out[at++] = kCrockfordBase32Alphabet[(acc >> pending) & 31];
    }
  }
  // The byte 0xFF first gives 31, "Z"; its last three bits, 111, are shifted left by two to 11100,
  // which is 28, "W".
  if (pending > 0) out[at++] = kCrockfordBase32Alphabet[(acc << (5 - pending)) & 31];
}

std::string encode_crockford_base32(std::span<const std::uint8_t> bytes) {
  std::string out(crockford_base32_length(bytes.size()), '\0');
  encode_crockford_base32(bytes, out);
  return out;
}

std::optional<std::size_t> decode_crockford_base32(std::string_view text, std::span<std::uint8_t> out) {
  std::uint32_t acc = 0;
  int pending = 0;
  std::size_t written = 0;
  for (char c : text) {
    int v = symbol_value(c);
    if (v == kSkipped) continue;
    if (v == kRefused) return std::nullopt;
    acc = ((acc << 5) | static_cast<std::uint32_t>(v)) & 0xfff;
    pending += 5;
    if (pending >= 8) {
      pending -= 8;
      // Checked before the write, so out is not overrun. A refusal can still leave earlier bytes
      // in out. Reading "ZW" back writes 0xFF and drops the two padding bits.
      if (written == out.size()) return std::nullopt;
      out[written++] = static_cast<std::uint8_t>(acc >> pending);
    }
  }
  return written;
}

}  // namespace velmorin
