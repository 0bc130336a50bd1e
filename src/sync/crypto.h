#pragma once
// The cryptographic primitives of the cloud profile, on OpenSSL: secure random
// bytes, SHA-256, AES-256-GCM with the tag appended, X25519 and HKDF-SHA256.
// A failure of the random source or of sealing is a broken invariant and aborts.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "sync/secret.h"

namespace velmorin {

inline constexpr std::size_t kAesGcmNonceSize = 12;
inline constexpr std::size_t kAesGcmTagSize = 16;

using Sha256Digest = WipedArray<32>;

void fill_secure_random(std::span<std::uint8_t> out);
SecretKey random_secret_key();

// SHA-256 over the pieces one after the other.
Sha256Digest sha256(std::initializer_list<std::span<const std::uint8_t>> pieces);

// The AES-256-GCM key; any length but 32 aborts (every caller passes 32).
SecretKey make_aes_key(std::span<const std::uint8_t> bytes);

// AES-256-GCM encryption; gives the ciphertext with the 16-byte tag appended.
std::vector<std::uint8_t> seal_box(const SecretKey& key,
                                   std::span<const std::uint8_t, kAesGcmNonceSize> nonce,
                                   std::span<const std::uint8_t> associated_data,
                                   std::span<const std::uint8_t> plaintext);

// Decrypts `buffer` (ciphertext then tag) in place and shrinks it to the
// plaintext. Gives false for data shorter than a tag or a tag that does not
// match (compared in constant time); the buffer then holds only zeros.
bool open_aead_in_place(const SecretKey& key, std::span<const std::uint8_t, kAesGcmNonceSize> nonce,
                        std::span<const std::uint8_t> associated_data, SecretBytes& buffer);

// The X25519 base-point multiple of `secret` (clamped when used, RFC 7748).
PublicKey x25519_public_key(const SecretKey& secret);
// The X25519 shared secret; none for a peer key of low order (an all-zero result).
std::optional<SecretKey> x25519_shared_secret(const SecretKey& secret, const PublicKey& peer);

// HKDF-SHA256 (RFC 5869) with 32 bytes of output; an empty salt means the default one.
SecretKey hkdf_sha256(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> key_material,
                      std::span<const std::uint8_t> info);

// A 32-byte key or secret as base64url text: white space around it is
// trimmed, and anything that does not decode to exactly 32 bytes gives none.
std::optional<SecretKey> decode_key_base64url(std::string_view text);

}  // namespace velmorin
