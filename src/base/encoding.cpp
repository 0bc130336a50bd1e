/*
 * Converts bytes to hex and base64 text and back. Both base64 forms share one encoder and one
 * decoder, which take the alphabet as a parameter; padding is added by the encoder on request and
 * removed by decode_base64 before the shared decoder runs. Failed decoding gives no value rather
 * than a partial result, while empty text decodes to an empty byte list.
 */
#include "base/encoding.h"

#include <array>

namespace velmorin {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kBase64Url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode_64(std::span<const std::uint8_t> bytes, std::string_view alphabet, bool pad) {
  std::string out;
  // Rounds up to whole groups of four characters, which is exact with padding and slightly
  // generous without.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  // The remaining one or two bytes are set at the top of the 24-bit group, so the spare bits are
  // zero. The single byte 0x4D gives 19 and 16, "TQ", followed by "==" when padding is wanted.
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    std::uint32_t n = bytes[i] << 16;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    if (pad) out += "==";
  } else if (rest == 2) {
    std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    if (pad) out += '=';
  }
  return out;
}

// Decodes unpadded groups; refuses a lone final character and non-zero spare bits.
std::optional<Bytes> decode_64(std::string_view text, std::string_view alphabet) {
  std::array<int, 256> value{};
  value.fill(-1);
  // The cast to unsigned char matters because plain char may be signed, and a byte above 0x7F
  // would then be a negative index.
  for (std::size_t i = 0; i < alphabet.size(); ++i) value[static_cast<unsigned char>(alphabet[i])] = int(i);
  // A lone last character carries six bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  Bytes out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = value[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    // Bits already written out are left to shift off the top of the unsigned accumulator; the 0xff
    // mask below picks out just the new byte.
    acc = (acc << 6) | std::uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(std::uint8_t((acc >> bits) & 0xff));
    }
  }
  // Spare bits must be zero so that each byte sequence has one accepted spelling: "TQ" reads as
  // 0x4D, while "TR" gives the same byte with 0001 left over and is refused.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace

void append_hex_lower(std::span<const std::uint8_t> bytes, std::string& out) {
  out.reserve(out.size() + bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
  }
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  std::string out;
  append_hex_lower(bytes, out);
  return out;
}

std::optional<Bytes> decode_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    // The first digit is the high half: "4d" becomes 4 << 4 | 13, which is 77.
    int hi = hex_digit_value(text[i]), lo = hex_digit_value(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(std::uint8_t(hi << 4 | lo));
  }
  return out;
}

std::string encode_base64(std::span<const std::uint8_t> bytes) { return encode_64(bytes, kBase64, true); }
std::string encode_base64url(std::span<const std::uint8_t> bytes) { return encode_64(bytes, kBase64Url, false); }

std::optional<Bytes> decode_base64(std::string_view text) {
  // Padding is mandatory in this form, so a length that is not a multiple of four is refused at
  // once.
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  // At most two "=" are removed. A further one reaches the shared decoder, which refuses it
  // because it is not in the alphabet.
  return decode_64(text.substr(0, text.size() - pad), kBase64);
}

std::optional<Bytes> decode_base64url(std::string_view text) { return decode_64(text, kBase64Url); }

}  // namespace velmorin
