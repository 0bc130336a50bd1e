/*
 * Wraps OpenSSL calls in functions that work on fixed-size keys. Calls that ought to succeed go
 * through a check that aborts, which leaves a caller to handle a failed decryption, an unusable
 * peer key and key text that does not decode. Sealing and opening share one path: set up the
 * context, feed the associated data, run the text through, then write or check the tag. Contexts
 * belong to smart pointers, so early returns free them too.
 */
#include "sync/crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "base/encoding.h"
#include "base/unicode.h"

namespace velmorin {
namespace {

[[noreturn]] void crypto_invariant_broken() {
  std::abort();
}

// A plain function and not assert: the condition often holds the OpenSSL call itself, and assert
// would drop that call from builds with NDEBUG.
void require(bool condition) {
  if (!condition) crypto_invariant_broken();
}

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct KdfFree {
  void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfCtxFree {
  void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Gives a context ready for data. The cipher is chosen first, then the nonce length is set on it,
// and the key and nonce go in last, because OpenSSL reads as many nonce bytes as the length set by
// then.
CipherCtx start_gcm(const SecretKey& key, std::span<const std::uint8_t, kAesGcmNonceSize> nonce,
                    bool encrypt) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  require(ctx != nullptr);
  require(EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1);
  require(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kAesGcmNonceSize), nullptr) == 1);
  require(EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data(), encrypt ? 1 : 0) == 1);
  return ctx;
}

// Feeds the associated data; OpenSSL takes lengths as int, so long inputs go in pieces.
void add_associated_data(EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> data) {
  constexpr std::size_t kPiece = 1u << 30;
  // 2^30 fits an int, so 2.5 GiB go in as pieces of 1, 1 and 0.5 GiB. Empty data makes no call.
  for (std::size_t at = 0; at < data.size(); at += kPiece) {
    int out_len = 0;
    int len = int(std::min(kPiece, data.size() - at));
    // A null output pointer tells OpenSSL that the input is associated data; all of it must go in
    // before the first byte of text.
    require(EVP_CipherUpdate(ctx, nullptr, &out_len, data.data() + at, len) == 1);
  }
}

// The input and output may be one buffer, as in open_aead_in_place, since each piece is written at
// the offset it was read from.
void cipher_pieces(EVP_CIPHER_CTX* ctx, const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
  constexpr std::size_t kPiece = 1u << 30;
  for (std::size_t at = 0; at < size; at += kPiece) {
    int out_len = 0;
    int len = int(std::min(kPiece, size - at));
    require(EVP_CipherUpdate(ctx, out + at, &out_len, in + at, len) == 1);
    require(out_len == len);  // GCM is a stream mode: no bytes held back
  }
}

Pkey x25519_private_key(const SecretKey& secret) {
  Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, secret.data(), secret.size()));
  require(key != nullptr);
  return key;
}

}  // namespace

void fill_secure_random(std::span<std::uint8_t> out) {
  if (out.empty()) return;
  require(RAND_bytes(out.data(), int(out.size())) == 1);
}

SecretKey random_secret_key() {
  SecretKey key;
  fill_secure_random(key.span());
  return key;
}

// The pieces are hashed with nothing between them, so {ab, c} and {a, bc} give the same digest; a
// caller that must tell such splits apart needs pieces of fixed length.
Sha256Digest sha256(std::initializer_list<std::span<const std::uint8_t>> pieces) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  require(ctx != nullptr);
  require(EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1);
  for (auto piece : pieces) require(EVP_DigestUpdate(ctx.get(), piece.data(), piece.size()) == 1);
  Sha256Digest digest;
  unsigned int size = 0;
  require(EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) == 1 && size == digest.size());
  return digest;
}

SecretKey make_aes_key(std::span<const std::uint8_t> bytes) {
  // Tested before first<32>(), whose behaviour is undefined on a shorter span.
  if (bytes.size() != SecretKey::size()) crypto_invariant_broken();
  return SecretKey(bytes.first<32>());
}

// The nonce must not repeat under one key, or GCM loses both secrecy and authenticity. A 100-byte
// plaintext gives 116 bytes, with the tag from offset 100.
std::vector<std::uint8_t> seal_box(const SecretKey& key,
                                   std::span<const std::uint8_t, kAesGcmNonceSize> nonce,
                                   std::span<const std::uint8_t> associated_data,
                                   std::span<const std::uint8_t> plaintext) {
  CipherCtx ctx = start_gcm(key, nonce, true);
  add_associated_data(ctx.get(), associated_data);
  std::vector<std::uint8_t> out(plaintext.size() + kAesGcmTagSize);
  cipher_pieces(ctx.get(), plaintext.data(), out.data(), plaintext.size());
  int final_len = 0;
  // GCM holds no bytes back, so this call writes nothing at the tag's place; it completes the tag,
  // which can be read out after it.
  require(EVP_EncryptFinal_ex(ctx.get(), out.data() + plaintext.size(), &final_len) == 1 && final_len == 0);
  require(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kAesGcmTagSize),
                              out.data() + plaintext.size()) == 1);
  return out;
}

bool open_aead_in_place(const SecretKey& key, std::span<const std::uint8_t, kAesGcmNonceSize> nonce,
                        std::span<const std::uint8_t> associated_data, SecretBytes& buffer) {
  // Without this test the subtraction below would wrap around. Exactly 16 bytes pass, as a tag
  // over an empty text.
  if (buffer.size() < kAesGcmTagSize) {
    OPENSSL_cleanse(buffer.data(), buffer.size());
    return false;
  }
  std::size_t text_size = buffer.size() - kAesGcmTagSize;
  CipherCtx ctx = start_gcm(key, nonce, false);
  add_associated_data(ctx.get(), associated_data);
  // The text is decrypted before the tag has been checked, so the buffer holds unverified
  // plaintext until EVP_DecryptFinal_ex agrees, and a failure wipes all of it.
  cipher_pieces(ctx.get(), buffer.data(), buffer.data(), text_size);
  // The received tag; EVP_DecryptFinal_ex compares it in constant time.
  require(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kAesGcmTagSize),
                              buffer.data() + text_size) == 1);
  int final_len = 0;
  if (EVP_DecryptFinal_ex(ctx.get(), buffer.data() + text_size, &final_len) != 1) {
    OPENSSL_cleanse(buffer.data(), buffer.size());
    return false;
  }
  buffer.resize(text_size);
  return true;
}

PublicKey x25519_public_key(const SecretKey& secret) {
  Pkey key = x25519_private_key(secret);
  PublicKey out{};
  std::size_t size = out.size();
  require(EVP_PKEY_get_raw_public_key(key.get(), out.data(), &size) == 1 && size == out.size());
  return out;
}

// Gives the raw curve output, with no key derivation applied. A failed derivation is an ordinary
// result because it depends on the peer's key, while a failed setup call aborts.
std::optional<SecretKey> x25519_shared_secret(const SecretKey& secret, const PublicKey& peer) {
  Pkey own = x25519_private_key(secret);
  Pkey other(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer.data(), peer.size()));
  require(other != nullptr);
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(own.get(), nullptr));
  require(ctx != nullptr);
  require(EVP_PKEY_derive_init(ctx.get()) == 1);
  require(EVP_PKEY_derive_set_peer(ctx.get(), other.get()) == 1);
  SecretKey shared;
  std::size_t size = shared.size();
  // OpenSSL refuses to derive the all-zero secret of a low-order point; either way it is unusable.
  if (EVP_PKEY_derive(ctx.get(), shared.data(), &size) != 1 || size != shared.size()) return std::nullopt;
  if (shared == SecretKey{}) return std::nullopt;
  return shared;
}

SecretKey hkdf_sha256(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> key_material,
                      std::span<const std::uint8_t> info) {
  std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr));
  require(kdf != nullptr);
  std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
  require(ctx != nullptr);
  char digest_name[] = "SHA256";
  // Room for digest, key, salt, info and the end marker. With a salt the marker lands in slot 4,
  // without one in slot 3; another parameter needs a larger array.
  OSSL_PARAM params[5];
  std::size_t n = 0;
  // The parameters hold pointers, not copies, so digest_name and the spans must stay alive until
  // EVP_KDF_derive returns. Length 0 makes OpenSSL measure the string itself.
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest_name, 0);
  params[n++] = OSSL_PARAM_construct_octet_string(
      OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(key_material.data()), key_material.size());
  if (!salt.empty())
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT,
                                                    const_cast<std::uint8_t*>(salt.data()), salt.size());
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<std::uint8_t*>(info.data()),
                                                  info.size());
  params[n] = OSSL_PARAM_construct_end();
  SecretKey out;
  require(EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) == 1);
  return out;
}

std::optional<SecretKey> decode_key_base64url(std::string_view text) {
  auto decoded = decode_base64url(trim_unicode_whitespace(text));
  if (!decoded) return std::nullopt;
  std::optional<SecretKey> key;
  if (decoded->size() == SecretKey::size())
    key.emplace(std::span<const std::uint8_t, 32>(decoded->data(), 32));
  // Wipes the decoder's plain copy whether or not its length was right; the returned key has its
  // own copy.
  OPENSSL_cleanse(decoded->data(), decoded->size());
  return key;
}

}  // namespace velmorin
