/*
 * Holds an Ed25519 key pair on top of OpenSSL, signs with it and verifies signatures against a raw
 * public key. Both generate and browser_key_from_seed_hex go through from_seed, which derives the
 * public key from the seed. Bad input is answered with an empty optional or false, while a failure
 * in generating or signing ends the process.
 */
#include "passwords/browser_key.h"

#include <openssl/evp.h>

#include <cstdlib>

#include "base/random.h"

namespace velmorin {

void BrowserKey::PkeyFree::operator()(void* pkey) const {
  EVP_PKEY_free(static_cast<EVP_PKEY*>(pkey));
}

BrowserKey::BrowserKey(BrowserKey&&) noexcept = default;
BrowserKey& BrowserKey::operator=(BrowserKey&&) noexcept = default;
BrowserKey::~BrowserKey() = default;  // the seed's allocator wipes it; OpenSSL cleanses its own copy

std::optional<BrowserKey> BrowserKey::from_seed(std::span<const std::uint8_t> seed) {
  if (seed.size() != kEd25519SeedSize) return std::nullopt;
  EVP_PKEY* pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size());
  if (pkey == nullptr) return std::nullopt;
  BrowserKey key;
  // Ownership passes to the key at once, so the early return below frees it too.
  key.pkey_.reset(pkey);
  // OpenSSL reads this as the buffer's capacity and overwrites it with the number of bytes
  // written.
  std::size_t length = key.public_key_.size();
  if (EVP_PKEY_get_raw_public_key(pkey, key.public_key_.data(), &length) != 1 ||
      length != kEd25519PublicKeySize)
    return std::nullopt;
  key.seed_.assign(seed.begin(), seed.end());
  return key;
}

BrowserKey BrowserKey::generate() {
  SecretBytes seed(kEd25519SeedSize);
  fill_random(seed);
  auto key = from_seed(seed);
  if (!key) std::abort();  // a valid seed of the right size never fails
  return std::move(*key);
}

Ed25519Signature BrowserKey::sign(std::span<const std::uint8_t> message) const {
  Ed25519Signature signature{};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::size_t length = signature.size();
  bool signed_ok =
      ctx != nullptr &&
      EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(pkey_.get())) == 1 &&
      EVP_DigestSign(ctx, signature.data(), &length, message.data(), message.size()) == 1 &&
      length == signature.size();
  // Accepts null, so a failed allocation needs no branch of its own.
  EVP_MD_CTX_free(ctx);
  // Signing with a key that was accepted cannot fail short of memory exhaustion.
  if (!signed_ok) std::abort();
  return signature;
}

std::optional<BrowserKey> browser_key_from_seed_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  SecretBytes seed;
  // The size is tested on the decoded bytes: 62 digits decode cleanly to 31 bytes and are refused
  // here.
  if (!decode_secret_hex(text, seed) || seed.size() != kEd25519SeedSize) return std::nullopt;
  return BrowserKey::from_seed(seed);
}

bool verify_ed25519(std::span<const std::uint8_t> public_key, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t> signature) {
  if (public_key.size() != kEd25519PublicKeySize || signature.size() != kEd25519SignatureSize) return false;
  EVP_PKEY* pkey =
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size());
  if (pkey == nullptr) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Compared with exactly 1, because OpenSSL can report an error as a negative number, which would
  // count as true.
  bool valid = ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
               EVP_DigestVerify(ctx, signature.data(), signature.size(), message.data(), message.size()) == 1;
  // Both objects are raw pointers freed by hand, so no return may be added between their creation
  // and this point.
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  return valid;
}

}  // namespace velmorin
