#pragma once
// Holders for key material and plaintexts that overwrite their memory with
// zeros when it is released, so that no copy of a sync key, a recovery code or
// opened collection data lingers in freed memory.

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/wiping_allocator.h"

namespace velmorin {

inline std::string_view secret_text(const SecretBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A fixed number of secret bytes kept inline (keys, seeds, shared secrets).
template <std::size_t N>
struct WipedArray {
  std::array<std::uint8_t, N> bytes{};

  WipedArray() = default;
  explicit WipedArray(std::span<const std::uint8_t, N> from) {
    std::copy(from.begin(), from.end(), bytes.begin());
  }
  WipedArray(const WipedArray&) = default;
  WipedArray& operator=(const WipedArray&) = default;
  ~WipedArray() { OPENSSL_cleanse(bytes.data(), N); }

  std::uint8_t* data() { return bytes.data(); }
  const std::uint8_t* data() const { return bytes.data(); }
  static constexpr std::size_t size() { return N; }
  std::span<const std::uint8_t, N> span() const { return bytes; }
  std::span<std::uint8_t, N> span() { return bytes; }
  bool operator==(const WipedArray& other) const { return CRYPTO_memcmp(data(), other.data(), N) == 0; }
};

// 32 secret bytes: a sync key, an AES-256 key, an X25519 secret or a link secret.
using SecretKey = WipedArray<32>;

// An X25519 public key; not secret.
using PublicKey = std::array<std::uint8_t, 32>;

}  // namespace velmorin
