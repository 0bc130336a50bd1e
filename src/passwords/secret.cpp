/*
 * Overwrites plain strings and converts secret bytes to hex digits and back.
 */
#include "passwords/secret.h"

#include <openssl/crypto.h>

#include "base/encoding.h"

namespace velmorin {

void wipe_string(std::string& text) noexcept {
  // Covers the capacity, not the size, because bytes of an earlier, longer text can remain past
  // the current end.
  wipe_memory(text.data(), text.capacity());
  text.clear();
}

SecretString secret_hex_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  SecretString out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
  }
  return out;
}

bool decode_secret_hex(std::string_view text, SecretBytes& out) {
  out.clear();
  if (text.size() % 2 != 0) return false;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int high = hex_digit_value(text[i]);
    int low = hex_digit_value(text[i + 1]);
    if (high < 0 || low < 0) {
      // An odd digit later in the text must not leave the bytes before it behind, so these are
      // wiped before the size drops to zero.
      wipe_memory(out.data(), out.size());
      out.clear();
      return false;
    }
    out.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return true;
}

}  // namespace velmorin
