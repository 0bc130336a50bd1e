// Known answers for the primitives under the sealed records.
#include "sync/crypto.h"

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "sync/support.h"

namespace velmorin {
namespace {

using sync_test::key_from_hex;

// The value return rules out ASSERT, which needs a void function, so a wrong length is only
// recorded as a failure and the function runs on to the copy. Pass exactly 64 hex digits.
PublicKey public_from_hex(std::string_view hex) {
  PublicKey out{};
  auto bytes = decode_hex(hex);
  EXPECT_TRUE(bytes && bytes->size() == 32);
  if (bytes) std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

TEST(SyncCrypto, X25519MatchesRfc7748) {
  SecretKey alice = key_from_hex("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb");
  SecretKey bob = key_from_hex("5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6");
  PublicKey alice_public = x25519_public_key(alice);
  PublicKey bob_public = x25519_public_key(bob);
  EXPECT_EQ(hex_lower(alice_public), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  EXPECT_EQ(hex_lower(bob_public), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
  // Each side combines its own secret with the other's public key and must reach the same 32
  // bytes. The ASSERT below guards the dereferences that follow it.
  auto shared_a = x25519_shared_secret(alice, bob_public);
  auto shared_b = x25519_shared_secret(bob, alice_public);
  ASSERT_TRUE(shared_a && shared_b);
  EXPECT_EQ(hex_lower(shared_a->span()), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
  EXPECT_EQ(*shared_a, *shared_b);
}

TEST(SyncCrypto, X25519RefusesLowOrderPoints) {
  SecretKey secret = key_from_hex("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb");
  PublicKey zero{};
  PublicKey one{};
  // X25519 reads coordinates with the lowest byte first, so setting byte 0 gives the number 1.
  one[0] = 1;
  // A point of order 8 (RFC 7748 implementations must handle these).
  PublicKey order_eight = public_from_hex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800");
  // X25519 scalars are multiples of 8, so a point whose order divides 8 yields the same all-zero
  // result for every secret. Such a result depends on nothing private, hence the refusal.
  for (const PublicKey& point : {zero, one, order_eight}) EXPECT_FALSE(x25519_shared_secret(secret, point));
}

TEST(SyncCrypto, HkdfMatchesRfc5869) {
  Bytes ikm(22, 0x0b);
  Bytes salt, info;
  // Both loops include their upper bound: 13 salt bytes 00 to 0c, then 10 info bytes f0 to f9.
  for (int i = 0; i <= 0x0c; ++i) salt.push_back(std::uint8_t(i));
  for (int i = 0xf0; i <= 0xf9; ++i) info.push_back(std::uint8_t(i));
  // Test cases 1 and 3, first 32 bytes of the output; case 3 has an empty salt.
  EXPECT_EQ(hex_lower(hkdf_sha256(salt, ikm, info).span()),
            "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf");
  EXPECT_EQ(hex_lower(hkdf_sha256({}, ikm, {}).span()),
            "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d");
}

TEST(SyncCrypto, Sha256OfPiecesEqualsDigestOfWhole) {
  // Pieces are hashed back to back with no separator or length, so "ab" and "c" give the digest of
  // "abc". A caller that needs the boundaries to count must encode them itself.
  EXPECT_EQ(hex_lower(sha256({as_bytes("ab"), as_bytes("c")}).span()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex_lower(sha256({}).span()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(SyncCrypto, AesGcmSealsAndOpensInPlace) {
  SecretKey key = sync_test::counting_key();
  std::array<std::uint8_t, 12> nonce{};
  for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = std::uint8_t(i);
  std::string_view aad = "velmorin-sync/1/settings/d8cd27d4370bc529";
  std::string_view plain = R"({"schema":1,"entries":{}})";
  // Sealed by the independent implementation in crypto_peer.py with these inputs.
  auto expected = decode_base64url("PCCleK2Ar3qve6ank4wWGfG_4kfSQSQBRZ2-NdKr66tHsUngu0GWLdo");
  ASSERT_TRUE(expected);
  // The box is the ciphertext followed by a 16-byte tag: 25 bytes of text become 41. The nonce is
  // not part of it, so the opener must already know it.
  EXPECT_EQ(seal_box(key, nonce, as_bytes(aad), as_bytes(plain)), *expected);

  SecretBytes buffer(expected->begin(), expected->end());
  // Opening decrypts within the buffer and drops the tag, so the buffer shrinks from 41 bytes to
  // the 25 of the text.
  ASSERT_TRUE(open_aead_in_place(key, nonce, as_bytes(aad), buffer));
  EXPECT_EQ(secret_text(buffer), plain);

  // Index 0 damages the ciphertext and index 40 the tag. Either must fail and leave no
  // unauthenticated plaintext behind; the check for zeros also holds if the buffer was emptied.
  for (std::size_t flip : {std::size_t{0}, expected->size() - 1}) {
    SecretBytes damaged(expected->begin(), expected->end());
    damaged[flip] ^= 1;
    EXPECT_FALSE(open_aead_in_place(key, nonce, as_bytes(aad), damaged));
    EXPECT_TRUE(std::all_of(damaged.begin(), damaged.end(), [](auto b) { return b == 0; })) << "not wiped";
  }
  // One byte less than a tag: there is no ciphertext length to compute, since 15 - 16 would wrap
  // in an unsigned size.
  SecretBytes short_buffer(15, 7);
  EXPECT_FALSE(open_aead_in_place(key, nonce, as_bytes(aad), short_buffer));
  // Sixteen bytes is a valid length, that of a sealed empty text, so only the tag comparison can
  // refuse this one.
  SecretBytes tag_only = SecretBytes(expected->end() - 16, expected->end());
  EXPECT_FALSE(open_aead_in_place(key, nonce, as_bytes(aad), tag_only));
}

TEST(SyncCrypto, EmptyPlaintextIsJustATag) {
  SecretKey key = sync_test::counting_key();
  std::array<std::uint8_t, 12> nonce{};
  auto sealed = seal_box(key, nonce, {}, {});
  ASSERT_EQ(sealed.size(), 16u);
  SecretBytes buffer(sealed.begin(), sealed.end());
  EXPECT_TRUE(open_aead_in_place(key, nonce, {}, buffer));
  EXPECT_TRUE(buffer.empty());
}

TEST(SyncCrypto, DecodeKeyBase64urlTakesExactly32TrimmedBytes) {
  std::string good = encode_base64url(sync_test::counting_key().span());
  // 32 bytes are 256 bits, which need 43 symbols of 6 bits; the padding sign is left off.
  ASSERT_EQ(good.size(), 43u);
  EXPECT_EQ(decode_key_base64url(good), sync_test::counting_key());
  EXPECT_EQ(decode_key_base64url(" \t" + good + "\r\n"), sync_test::counting_key());
  // Refused in turn are padding, a missing symbol, 31 and 33 bytes, and "+", which belongs to the
  // standard alphabet and not the URL one.
  for (const std::string& bad : {good + "=", good.substr(1), encode_base64url(Bytes(31, 1)),
                                 encode_base64url(Bytes(33, 1)), good.substr(0, 42) + "+", std::string()})
    EXPECT_FALSE(decode_key_base64url(bad)) << bad;
  // The last symbol's two spare bits must be zero.
  std::string spare_bits = good.substr(0, 42) + "x";
  EXPECT_FALSE(decode_key_base64url(spare_bits));
}

TEST(SyncCrypto, MakeAesKeyAbortsOnAWrongLength) {
  EXPECT_EQ(make_aes_key(sync_test::counting_key().span()), sync_test::counting_key());
  // A death test runs the call in a child process, so the abort doesn't end the test run.
  EXPECT_DEATH(make_aes_key(Bytes(31, 0)), "");
}

}  // namespace
}  // namespace velmorin
