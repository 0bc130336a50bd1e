#pragma once
// The browser's Ed25519 key pair (RFC 8032, pure Ed25519) that signs every
// agent call. The 32-byte seed is wiped when the key is released.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "passwords/secret.h"

namespace velmorin {

inline constexpr std::size_t kEd25519SeedSize = 32;
inline constexpr std::size_t kEd25519PublicKeySize = 32;
inline constexpr std::size_t kEd25519SignatureSize = 64;

using Ed25519Signature = std::array<std::uint8_t, kEd25519SignatureSize>;
using Ed25519PublicKey = std::array<std::uint8_t, kEd25519PublicKeySize>;

class BrowserKey {
 public:
  // None when the seed is not 32 bytes or the crypto library refuses it.
  static std::optional<BrowserKey> from_seed(std::span<const std::uint8_t> seed);
  // A fresh key from the system's random source.
  static BrowserKey generate();

  BrowserKey(BrowserKey&&) noexcept;
  BrowserKey& operator=(BrowserKey&&) noexcept;
  ~BrowserKey();

  std::span<const std::uint8_t> seed() const { return seed_; }
  const Ed25519PublicKey& public_key() const { return public_key_; }
  Ed25519Signature sign(std::span<const std::uint8_t> message) const;

 private:
  struct PkeyFree {
    void operator()(void* pkey) const;
  };
  BrowserKey() = default;

  SecretBytes seed_;
  Ed25519PublicKey public_key_{};
  std::unique_ptr<void, PkeyFree> pkey_;
};

// The key of a seed written as 64 hex digits (either case). None for an odd
// length, a non-ASCII byte, a pair that is not two hex digits, or anything
// but 32 bytes. The decoded bytes are wiped in every outcome.
std::optional<BrowserKey> browser_key_from_seed_hex(std::string_view text);

// Checks a signature against a public key; for the agent's side and tests.
bool verify_ed25519(std::span<const std::uint8_t> public_key, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t> signature);

}  // namespace velmorin
