/*
 * Turns a 32-byte sync key into text that can be copied by hand, and reads such text back. Both
 * directions go through key_with_checksum: formatting encodes its 35 bytes, and parsing rebuilds
 * them from the decoded key and compares, so a change there makes codes already written down
 * unreadable.
 */
#include "sync/recovery_code.h"

#include <cstdlib>

#include "base/base32.h"
#include "sync/crypto.h"

namespace velmorin {
namespace {

constexpr std::size_t kChecksumSize = 3;
constexpr std::size_t kCodeBytes = 32 + kChecksumSize;
// 35 bytes are 280 bits, which at 5 bits a symbol fill exactly 56 symbols; 14 groups take 13
// dashes, hence 69 characters.
constexpr std::size_t kCodeSymbols = crockford_base32_length(kCodeBytes);
constexpr std::size_t kGroupSize = 4;
static_assert(kCodeSymbols == 56 && kCodeSymbols % kGroupSize == 0);
static_assert(kRecoveryCodeLength == kCodeSymbols + kCodeSymbols / kGroupSize - 1);

// The key followed by the first bytes of its SHA-256 digest.
WipedArray<kCodeBytes> key_with_checksum(const SecretKey& key) {
  WipedArray<kCodeBytes> out;
  std::copy(key.bytes.begin(), key.bytes.end(), out.bytes.begin());
  Sha256Digest digest = sha256({key.span()});
  std::copy_n(digest.bytes.begin(), kChecksumSize, out.bytes.begin() + 32);
  return out;
}

}  // namespace

SecretBytes format_recovery_code(const SecretKey& key) {
  WipedArray<kCodeBytes> payload = key_with_checksum(key);
  WipedArray<kCodeSymbols> symbols;
  encode_crockford_base32(payload.span(), std::span(reinterpret_cast<char*>(symbols.data()), kCodeSymbols));
  SecretBytes code;
  // Reserved at full length so that the buffer doesn't grow and move the code halfway through.
  code.reserve(kRecoveryCodeLength);
  for (std::string_view group : chunk_recovery_code(
           std::string_view(reinterpret_cast<const char*>(symbols.data()), kCodeSymbols), kGroupSize)) {
    if (!code.empty()) code.push_back('-');
    code.insert(code.end(), group.begin(), group.end());
  }
  return code;
}

std::vector<std::string_view> chunk_recovery_code(std::string_view text, std::size_t piece_size) {
  // A step of zero would never advance the loop below.
  if (piece_size == 0) std::abort();
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; at < text.size(); at += piece_size) pieces.push_back(text.substr(at, piece_size));
  return pieces;
}

std::optional<SecretKey> parse_recovery_code(std::string_view text) {
  // One byte of room beyond the code, so that a too-long code is seen as such.
  WipedArray<kCodeBytes + 1> decoded;
  auto size = decode_crockford_base32(text, decoded.span());
  if (!size || *size != kCodeBytes) return std::nullopt;
  SecretKey key(std::span<const std::uint8_t, 32>(decoded.data(), 32));
  WipedArray<kCodeBytes> expected = key_with_checksum(key);
  // The key half matches by construction, so the 3 checksum bytes decide.
  if (CRYPTO_memcmp(expected.data(), decoded.data(), kCodeBytes) != 0) return std::nullopt;
  return key;
}

std::optional<SecretKey> decode_stored_sync_key(std::string_view text) {
  return decode_key_base64url(text);
}

}  // namespace velmorin
