/*
 * Tests how the registry's provider records and signature files are read, and how a signature over
 * a record's text is checked. The reader tests run tables of JSON through the parsers. The
 * signature tests start from a published Ed25519 example and spoil the text, the signature file or
 * the key. They place their key in the shared settings, which the fixture saves before and
 * restores after each test. They also fix which side an error blames, and that the signature
 * file's own fields are judged before the key.
 */
#include "qev/provider_record.h"

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "qev/config.h"
#include "qev/ed25519.h"
#include "qev/registry.h"

namespace velmorin::qev {
namespace {

constexpr const char* kFullRecord =
    R"({"version":1,"id":"acme","generated_at":"2026-01-01T00:00:00Z",)"
    R"("ttl_seconds":3600,"endpoint_ip":"203.0.113.7","sni":"acme.example",)"
    R"("pubkey_fingerprint":"abc=","capabilities":["hours"],"status":"active",)"
    R"("trust_badge":"verified","lease_expires_at":"2027-01-01T00:00:00Z"})";

TEST(ProviderRecordReader, ReadsEveryField) {
  auto record = parse_provider_record(kFullRecord);
  ASSERT_TRUE(record) << record.error().display();
  EXPECT_EQ(record->version, 1u);
  EXPECT_EQ(record->id, "acme");
  EXPECT_EQ(record->ttl_seconds, 3600u);
  EXPECT_EQ(record->endpoint_ip, "203.0.113.7");
  EXPECT_EQ(record->sni, "acme.example");
  EXPECT_EQ(record->pubkey_fingerprint, "abc=");
  EXPECT_EQ(record->capabilities, (std::vector<std::string>{"hours"}));
  EXPECT_EQ(record->status, "active");
  EXPECT_EQ(record->trust_badge, "verified");
  EXPECT_EQ(record->lease_expires_at, "2027-01-01T00:00:00Z");
}

TEST(ProviderRecordReader, AppliesTheStrictRules) {
  // Every case is the minimal record with one change.
  const std::string head =
      R"({"version":1,"id":"acme","generated_at":"g","ttl_seconds":60,"status":"active",)";
  // `head` ends in a comma, so a case appends its remaining members; the one without
  // lease_expires_at cuts that comma off to stay valid JSON. Unknown members are ignored and a
  // repeated one is refused. Null passes for the optional texts but not for capabilities. The
  // numbers test the integer widths: version takes 4294967295 (2^32 - 1) but not 4294967296, and
  // ttl_seconds takes 2^64 - 1. The array form lists the values in the order of kFullRecord and
  // needs exactly 11 of them; 10 or 12 are refused.
  struct Case {
    std::string json;
    bool accepted;
  } cases[] = {
      {head + R"("lease_expires_at":"l"})", true},
      {head + R"("lease_expires_at":"l","region":{"eu":[1]}})", true},
      {head + R"("lease_expires_at":"l","sni":null,"endpoint_ip":null,"trust_badge":null})", true},
      {head + R"("lease_expires_at":"l","capabilities":null})", false},
      {head + R"("lease_expires_at":"l","capabilities":[1]})", false},
      {head + R"("lease_expires_at":"l","id":"other"})", false},
      {head.substr(0, head.size() - 1) + "}", false},  // no lease_expires_at
      {R"({"version":4294967295,"id":"a","generated_at":"g","ttl_seconds":18446744073709551615,"status":"s",)"
       R"("lease_expires_at":"l"})",
       true},
      {R"({"version":4294967296,"id":"a","generated_at":"g","ttl_seconds":1,"status":"s","lease_expires_at":"l"})",
       false},
      {R"({"version":-1,"id":"a","generated_at":"g","ttl_seconds":1,"status":"s","lease_expires_at":"l"})",
       false},
      {R"({"version":1,"id":"a","generated_at":"g","ttl_seconds":1.5,"status":"s","lease_expires_at":"l"})",
       false},
      {R"({"version":"1","id":"a","generated_at":"g","ttl_seconds":1,"status":"s","lease_expires_at":"l"})",
       false},
      {R"([1,"a","g",60,null,null,null,[],"active",null,"l"])", true},
      {R"([1,"a","g",60,null,null,null,[],"active",null])", false},
      {R"([1,"a","g",60,null,null,null,[],"active",null,"l",0])", false},
      {head + R"("lease_expires_at":"l"}{})", false},
  };
  for (const auto& c : cases) {
    auto record = parse_provider_record(c.json);
    EXPECT_EQ(record.has_value(), c.accepted) << c.json << (record ? "" : ": " + record.error().display());
  }
  // Optional members that are left out read as unset, and capabilities as an empty list, so a
  // reader of the record need not tell a missing list from an empty one.
  auto bare = parse_provider_record(head + R"("lease_expires_at":"l"})");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->sni || bare->endpoint_ip || bare->pubkey_fingerprint || bare->trust_badge);
  EXPECT_TRUE(bare->capabilities.empty());
  auto missing = parse_provider_record(R"({"id":"a"})");
  ASSERT_FALSE(missing);
  // Several required members are missing here; the error names the first one in record order.
  EXPECT_EQ(missing.error().message, "missing field `version`");
}

TEST(SigFileReader, NeedsItsThreeTexts) {
  // As with records, an unknown member such as `created` is ignored, and a repeated one is refused
  // even when both values agree. The array form gives alg, key_id and sig in that order.
  struct Case {
    const char* json;
    bool accepted;
  } cases[] = {
      {R"({"alg":"ed25519","key_id":"k","sig":"s"})", true},
      {R"({"alg":"ed25519","key_id":"k","sig":"s","created":"2026-01-01"})", true},
      {R"({"alg":"ed25519","key_id":"k"})", false},
      {R"({"alg":"ed25519","key_id":"k","sig":null})", false},
      {R"({"alg":"ed25519","alg":"ed25519","key_id":"k","sig":"s"})", false},
      {R"(["ed25519","k","s"])", true},
      {R"(["ed25519","k"])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_sig_file(c.json).has_value(), c.accepted) << c.json;
}

// RFC 8032, section 7.1, test 2: the message is the one byte 0x72.
constexpr const char* kRfcPublicKey = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";
constexpr const char* kRfcSignature =
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
    "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00";

// Dereferences the result unchecked, so pass only literals that are valid hex.
Bytes hex(const char* text) {
  return *decode_hex(text);
}

// The defaults are the names the check expects, so a case spoils just the argument it passes. The
// texts go into the JSON unescaped and must contain no quotes or backslashes.
std::string sig_file(const Bytes& signature, const char* alg = "ed25519",
                     const char* key_id = "qevproto-root-2026") {
  return std::string(R"({"alg":")") + alg + R"(","key_id":")" + key_id + R"(","sig":")" +
         encode_base64(signature) + R"("})";
}

// Adds the group order to S: the same point, but a non-canonical scalar.
Bytes with_non_canonical_s(Bytes signature) {
  // S is the second half of the signature, low byte first like the order, so adding from byte 0
  // carries upwards. With kRfcSignature, byte 0 is 0x08 + 0xed = 0xf5 with no carry; byte 1 is
  // 0x5a + 0xd3 = 0x12d, which stores 0x2d and carries 1 into byte 2. S is below the order, so the
  // sum fits in 32 bytes and the last carry is 0. The verification equation still holds for the
  // new S, so only a range check on S can refuse it.
  const Bytes order = hex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  unsigned carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    unsigned sum = signature[32 + i] + order[i] + carry;
    signature[32 + i] = std::uint8_t(sum & 0xff);
    carry = sum >> 8;
  }
  return signature;
}

class RegistrySignatureCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = qev_settings();
    use_key(encode_base64(hex(kRfcPublicKey)));
  }
  // Runs even when an ASSERT ended the test early, so the test key does not stay in the settings
  // for later tests.
  void TearDown() override { set_qev_settings(saved_); }
  // Starts from the saved settings, not the current ones, so repeated calls change nothing but the
  // key. SetUp must have filled saved_ first.
  void use_key(std::string key) {
    QevSettings settings = saved_;
    settings.registry_public_key = std::move(key);
    set_qev_settings(settings);
  }
  QevSettings saved_;
};

TEST_F(RegistrySignatureCheck, AcceptsOnlyTheSignedBytesUnderTheRightNames) {
  const Bytes good = hex(kRfcSignature);
  Bytes flipped = good;
  flipped[5] ^= 1;
  Bytes sig63(good.begin(), good.end() - 1);
  Bytes sig65 = good;
  sig65.push_back(0);
  // 64 bytes encode to 88 characters ending in two "=", so 86 are left here.
  std::string unpadded = encode_base64(good);
  while (unpadded.ends_with('=')) unpadded.pop_back();
  // The signed byte 0x72 is the letter "r", so "r" is the one file text that passes. The case with
  // both "Ed25519" and a wrong key_id expects the algorithm message: the algorithm is compared
  // first, and case counts.
  struct Case {
    std::string file;
    std::string sig_file;
    const char* error;  // the outermost message; null when accepted
  } cases[] = {
      {"r", sig_file(good), nullptr},
      {"r\n", sig_file(good), "registry signature verification failed \u2014 file may be tampered"},
      {"s", sig_file(good), "registry signature verification failed \u2014 file may be tampered"},
      {"r", sig_file(flipped), "registry signature verification failed \u2014 file may be tampered"},
      {"r", sig_file(with_non_canonical_s(good)),
       "registry signature verification failed \u2014 file may be tampered"},
      {"r", sig_file(good, "Ed25519", "wrong"), "unsupported signature algorithm: Ed25519"},
      {"r", sig_file(good, "ed25519", "qevproto-root-2025"),
       "signature key_id mismatch: expected qevproto-root-2026, got qevproto-root-2025"},
      {"r", sig_file(sig63), "signature must be 64 bytes"},
      {"r", sig_file(sig65), "signature must be 64 bytes"},
      {"r", R"({"alg":"ed25519","key_id":"qevproto-root-2026","sig":")" + unpadded + "\"}",
       "decoding signature bytes"},
      {"r", R"({"alg":"ed25519","key_id":"qevproto-root-2026","sig":" )" + encode_base64(good) + "\"}",
       "decoding signature bytes"},
      {"r", R"({"alg":"ed25519","key_id":"qevproto-root-2026"})", "parsing registry .sig file"},
  };
  for (const auto& c : cases) {
    Status verified = verify_registry_signature(c.file, c.sig_file);
    if (!c.error) {
      EXPECT_TRUE(verified) << c.sig_file << ": " << verified.error().display();
      continue;
    }
    ASSERT_FALSE(verified) << c.sig_file;
    EXPECT_TRUE(verified.error().display().starts_with(c.error)) << verified.error().display();
    // A refusal must be classed as a signature error and not as a key error, whichever step it
    // came from.
    EXPECT_TRUE(is_registry_signature_error(verified.error())) << verified.error().display();
    EXPECT_FALSE(is_registry_key_error(verified.error())) << verified.error().display();
  }
}

TEST_F(RegistrySignatureCheck, RefusesABuiltInKeyThatIsNoKey) {
  Bytes off_curve(32, 0);
  off_curve[0] = 2;  // y = 2 gives no x on the curve
  // y = 1 gives x = 0, and the top bit of the last byte asks for the negative x. Zero has no
  // negative, so the decoding rules refuse this encoding.
  Bytes negative_zero(32, 0);
  negative_zero[0] = 1;
  negative_zero[31] = 0x80;
  // Read low byte first this is 2^255 - 19, the field prime itself, and y must be smaller. Reduced
  // it would be y = 0, which does have an x, so only the range check refuses it.
  Bytes above_prime = hex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
  struct Case {
    std::string key;
    const char* error;
  } cases[] = {
      {encode_base64(off_curve), "invalid ed25519 public key"},
      {encode_base64(negative_zero), "invalid ed25519 public key"},
      {encode_base64(above_prime), "invalid ed25519 public key"},
      {encode_base64(Bytes(31, 1)), "registry public key must be 32 bytes"},
      {"", "registry public key must be 32 bytes"},
      {"not base64!", "decoding registry public key"},
  };
  for (const auto& c : cases) {
    use_key(c.key);
    auto key = decode_registry_key();
    ASSERT_FALSE(key) << c.key;
    EXPECT_TRUE(key.error().display().starts_with(c.error)) << key.error().display();
    // The program's key is at fault, not the signature it was to check.
    Status verified = verify_registry_signature("r", sig_file(hex(kRfcSignature)));
    ASSERT_FALSE(verified);
    // The verifier must pass the key's error on unchanged, without wrapping it in a message about
    // the signature.
    EXPECT_EQ(verified.error().display(), key.error().display());
    EXPECT_TRUE(is_registry_key_error(verified.error()));
    EXPECT_FALSE(is_registry_signature_error(verified.error()));
    // The key is looked at only after the signature file passed its own checks.
    verified = verify_registry_signature("r", sig_file(hex(kRfcSignature), "rsa"));
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().message, "unsupported signature algorithm: rsa");
    EXPECT_TRUE(is_registry_signature_error(verified.error()));
  }
  // The counterpart to off_curve, with 3 in place of 2 in the first byte: it shows that the check
  // does not simply refuse every small y.
  Bytes on_curve(32, 0);
  on_curve[0] = 3;
  EXPECT_TRUE(check_ed25519_public_key(on_curve));
}

}  // namespace
}  // namespace velmorin::qev
