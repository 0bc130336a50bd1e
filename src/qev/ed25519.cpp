/*
 * Decides whether 32 bytes encode a point of the curve, and whether a signature fits a key and a
 * message. The first check does the field arithmetic itself with OpenSSL's big numbers; the second
 * hands the work to OpenSSL's EVP interface. Neither calls the other: verify_ed25519 looks at the
 * key's length but does not decode the point, so a caller that needs that must run
 * check_ed25519_public_key as well. OpenSSL objects are held by owning pointers, so an early
 * return frees them.
 */
#include "qev/ed25519.h"

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <array>
#include <memory>

namespace velmorin::qev {
namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using BnCtxPtr = std::unique_ptr<BN_CTX, Deleter<BN_CTX, BN_CTX_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

BnPtr bn() {
  return BnPtr(BN_new());
}

}  // namespace

Status check_ed25519_public_key(std::span<const std::uint8_t> key) {
  if (key.size() != 32) return fail("an Ed25519 public key has 32 bytes");
  // OpenSSL takes any 32 bytes as a raw key; decode the point here (RFC 8032, 5.1.3).
  std::array<std::uint8_t, 32> y_bytes;
  std::copy(key.begin(), key.end(), y_bytes.begin());
  // The top bit of the last byte is the sign of x and not part of y. It is saved and then cleared,
  // so a last byte of 0x80 leaves 0x00 in y and x_negative true.
  const bool x_negative = (y_bytes[31] & 0x80) != 0;
  y_bytes[31] &= 0x7f;

  BnCtxPtr ctx(BN_CTX_new());
  BnPtr p = bn(), d = bn(), y = bn(), y2 = bn(), u = bn(), v = bn(), x2 = bn(), tmp = bn(), one = bn();
  if (!ctx || !p || !d || !y || !y2 || !u || !v || !x2 || !tmp || !one) return fail("out of memory");
  // p becomes 2^255 - 19: bit 255 set in a fresh zero, less 19. Multiplying the inverse by 121665
  // does not reduce it, so the subtraction from p both negates d and brings it below p.
  bool built = BN_set_word(one.get(), 1) && BN_set_bit(p.get(), 255) && BN_sub_word(p.get(), 19) &&
               // d = -121665 / 121666 mod p
               BN_set_word(tmp.get(), 121666) && BN_mod_inverse(d.get(), tmp.get(), p.get(), ctx.get()) &&
               BN_mul_word(d.get(), 121665) && BN_mod_sub(d.get(), p.get(), d.get(), p.get(), ctx.get()) &&
               BN_lebin2bn(y_bytes.data(), int(y_bytes.size()), y.get());
  if (!built) return fail("Ed25519 arithmetic failed");
  // Without this, p + 1 would pass as a second encoding of y = 1.
  if (BN_cmp(y.get(), p.get()) >= 0) return fail("the point's y coordinate is not below the field prime");
  // The curve equation solved for x squared: (y^2 - 1) / (d*y^2 + 1), with the division done as a
  // modular inverse.
  built = BN_mod_sqr(y2.get(), y.get(), p.get(), ctx.get()) &&
          BN_mod_sub(u.get(), y2.get(), one.get(), p.get(), ctx.get()) &&
          BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), ctx.get()) &&
          BN_mod_add(v.get(), v.get(), one.get(), p.get(), ctx.get()) &&
          BN_mod_inverse(tmp.get(), v.get(), p.get(), ctx.get()) &&
          BN_mod_mul(x2.get(), u.get(), tmp.get(), p.get(), ctx.get());
  if (!built) return fail("Ed25519 arithmetic failed");
  // For y = 1 the numerator is 0, so x is 0 and has no negative; a set sign bit is then refused.
  if (BN_is_zero(x2.get())) {
    if (x_negative) return fail("the point encodes a negative zero x coordinate");
    return ok();
  }
  // Only the existence of a root matters, so its value and sign are not used.
  BnPtr x(BN_mod_sqrt(nullptr, x2.get(), p.get(), ctx.get()));
  if (!x) return fail("the point is not on the curve");
  return ok();
}

Status verify_ed25519(std::span<const std::uint8_t> public_key, std::string_view message,
                      std::span<const std::uint8_t> signature) {
  if (public_key.size() != 32) return fail("an Ed25519 public key has 32 bytes");
  if (signature.size() != 64) return fail("an Ed25519 signature has 64 bytes");
  PkeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
  if (!key) return fail("the Ed25519 public key cannot be used");
  MdCtxPtr md(EVP_MD_CTX_new());
  if (!md || EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return fail("cannot start the Ed25519 check");
  // OpenSSL's check refuses a non-canonical S and compares encodings without the cofactor.
  int verified = EVP_DigestVerify(md.get(), signature.data(), signature.size(),
                                  reinterpret_cast<const unsigned char*>(message.data()), message.size());
  // OpenSSL returns 0 for a mismatch and may return a negative value for other errors, so only
  // exactly 1 counts as verified.
  if (verified != 1) return fail("signature error: the signature does not match the key and the data");
  return ok();
}

}  // namespace velmorin::qev
