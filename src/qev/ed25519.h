#pragma once
// Ed25519 as RFC 8032 defines it: public-key decoding and signature checks.

#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.h"

namespace velmorin::qev {

// Fails unless the 32 bytes are the encoding of a point of the curve
// (y below the field prime, x recoverable, no negative zero).
Status check_ed25519_public_key(std::span<const std::uint8_t> key);

// Verifies a 64-byte signature over the exact message bytes (cofactorless,
// S must be below the group order).
Status verify_ed25519(std::span<const std::uint8_t> public_key, std::string_view message,
                      std::span<const std::uint8_t> signature);

}  // namespace velmorin::qev
