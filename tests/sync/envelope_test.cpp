// Envelopes, key ids and the key-check item.
#include "sync/envelope.h"

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "sync/labels.h"
#include "sync/support.h"

namespace velmorin {
namespace {

using sync_test::counting_key;

// Sealed by crypto_peer.py under counting_key() with nonce 00..0b.
const Envelope kKnownEnvelope{1, "d8cd27d4370bc529", "AAECAwQFBgcICQoL",
                              "PCCleK2Ar3qve6ank4wWGfG_4kfSQSQBRZ2-NdKr66tHsUngu0GWLdo"};
// These 25 bytes, plus the 16 the cipher adds, make the 41 bytes that the 55 base64url characters
// of the known envelope's data decode to.
constexpr std::string_view kKnownPlaintext = R"({"schema":1,"entries":{}})";

// The ids are literals, not recomputed values, so a change in the derivation fails here even while
// sealing and opening still agree with each other. Such a change would make stored envelopes
// report a different key.
TEST(SyncEnvelope, KeyIdKnownAnswers) {
  EXPECT_EQ(compute_sync_key_id(counting_key()), "d8cd27d4370bc529");
  EXPECT_EQ(compute_sync_key_id(SecretKey{}), "7f5aac5e69cf1861");
}

// The associated data is built from the key and the item name alone. An envelope therefore cannot
// be opened under another item's name, as the "other item" case below shows, and the version in
// this text does not follow the envelope's own version field.
TEST(SyncEnvelope, AssociatedDataNamesVersionItemAndKey) {
  auto aad = build_envelope_aad(counting_key(), "settings");
  EXPECT_EQ(as_text(aad), "velmorin-sync/1/settings/d8cd27d4370bc529");
}

// Opening a fixed envelope from the second implementation needs the key id, the associated data,
// the cipher and the text encoding all to match. A round trip alone would miss an error made the
// same way in sealing and opening.
TEST(SyncEnvelope, OpensAKnownEnvelope) {
  auto plain = open_envelope(counting_key(), "settings", kKnownEnvelope);
  ASSERT_TRUE(plain);
  EXPECT_EQ(secret_text(*plain), kKnownPlaintext);
}

TEST(SyncEnvelope, SealThenOpenRoundTrips) {
  SecretKey key = counting_key();
  std::string_view plain = R"({"schema":1,"entries":{"a":{"t":1,"d":"x"}}})";
  Envelope sealed = seal_envelope(key, "bookmarks", as_bytes(plain));
  EXPECT_EQ(sealed.velmorin_sync, 1u);
  EXPECT_EQ(sealed.kid, compute_sync_key_id(key));
  // A 12-byte nonce takes exactly 16 base64url characters, with no padding.
  EXPECT_EQ(sealed.nonce.size(), 16u);
  // The sealed data is as long as the plaintext plus a 16-byte authentication tag; nothing is
  // padded or compressed.
  EXPECT_EQ(decode_base64url(sealed.data)->size(), plain.size() + 16);
  auto opened = open_envelope(key, "bookmarks", sealed);
  ASSERT_TRUE(opened);
  EXPECT_EQ(secret_text(*opened), plain);
  // Sealing the same bytes twice under one key must not repeat the nonce, because an authenticated
  // cipher of this kind loses its guarantees when a nonce is reused with a key.
  EXPECT_NE(seal_envelope(key, "bookmarks", as_bytes(plain)).nonce, sealed.nonce) << "nonces must be fresh";
}

// Checks run in a fixed order: version, key id, the form of nonce and data, then decryption. Cases
// with two faults show which one is reported: version 2 under another key is NewerVersion, and a
// wrong kid with a broken nonce is DifferentKey. Changing the order would change what the user is
// told to do.
TEST(SyncEnvelope, OpeningFailuresInTheirOrder) {
  SecretKey key = counting_key();
  SecretKey other;
  other.bytes[0] = 9;
  // Takes a copy of the envelope that opens and applies the case's change to it, so what the
  // lambda does is the sole cause of a failure.
  auto with = [](auto change) {
    Envelope e = kKnownEnvelope;
    change(e);
    return e;
  };
  // The real ciphertext, 41 bytes, is decoded once so that the cases further down can shorten or
  // alter it and encode it again.
  auto data_bytes = *decode_base64url(kKnownEnvelope.data);
  struct Case {
    const char* name;
    Envelope envelope;
    // Points at the locals above, so the table must not outlive them.
    const SecretKey* key;
    std::string_view item;
    std::optional<CloudDataError> expected;  // none: opens
  };
  // Lengths sit right beside the limits: nonces of 11 and 13 bytes around the required 12, and
  // data of 15 bytes, one less than the tag alone. The data cut to 20 bytes is still long enough
  // to hold a tag, so its failure has to come from authentication and not from a length check.
  const Case cases[] = {
      {"version 0 opens like 1", with([](Envelope& e) { e.velmorin_sync = 0; }), &key, "settings",
       std::nullopt},
      {"version 2", with([](Envelope& e) { e.velmorin_sync = 2; }), &key, "settings",
       CloudDataError::NewerVersion},
      {"version 2 under another key", with([](Envelope& e) { e.velmorin_sync = 2; }), &other, "settings",
       CloudDataError::NewerVersion},
      {"version 2 with a broken nonce", with([](Envelope& e) { e.velmorin_sync = 2, e.nonce = "!"; }), &key,
       "settings", CloudDataError::NewerVersion},
      {"other key", kKnownEnvelope, &other, "settings", CloudDataError::DifferentKey},
      {"upper-case kid", with([](Envelope& e) { e.kid = "D8CD27D4370BC529"; }), &key, "settings",
       CloudDataError::DifferentKey},
      {"wrong kid with a broken nonce", with([](Envelope& e) { e.kid = "0000000000000000", e.nonce = "!"; }),
       &key, "settings", CloudDataError::DifferentKey},
      {"nonce of 11 bytes", with([](Envelope& e) { e.nonce = encode_base64url(Bytes(11, 0)); }), &key,
       "settings", CloudDataError::Damaged},
      {"nonce of 13 bytes", with([](Envelope& e) { e.nonce = encode_base64url(Bytes(13, 0)); }), &key,
       "settings", CloudDataError::Damaged},
      {"padded nonce", with([](Envelope& e) { e.nonce += "="; }), &key, "settings", CloudDataError::Damaged},
      {"nonce with a blank", with([](Envelope& e) { e.nonce = " " + e.nonce; }), &key, "settings",
       CloudDataError::Damaged},
      {"data with a blank", with([](Envelope& e) { e.data += " "; }), &key, "settings",
       CloudDataError::Damaged},
      {"data not base64url", with([](Envelope& e) { e.data[3] = '+'; }), &key, "settings",
       CloudDataError::Damaged},
      {"data of 15 bytes", with([](Envelope& e) { e.data = encode_base64url(Bytes(15, 0)); }), &key,
       "settings", CloudDataError::Damaged},
      {"data cut short",
       with([&](Envelope& e) { e.data = encode_base64url(std::span(data_bytes).first(20)); }), &key,
       "settings", CloudDataError::Damaged},
      {"changed data byte", with([&](Envelope& e) {
         // Works on a copy because data_bytes is captured by reference and shared with the case
         // before.
         auto changed = data_bytes;
         // One flipped bit leaves the length and the encoding valid, so authentication has to
         // notice it.
         changed[2] ^= 0x80;
         e.data = encode_base64url(changed);
       }),
       &key, "settings", CloudDataError::Damaged},
      {"other item", kKnownEnvelope, &key, "bookmarks", CloudDataError::Damaged},
  };
  for (const Case& c : cases) {
    auto opened = open_envelope(*c.key, c.item, c.envelope);
    if (!c.expected) {
      EXPECT_TRUE(opened) << c.name;
    } else {
      // The assertion has to come before error() is read, since a result that holds a value has no
      // error. It also ends the whole test, so later cases do not run after an unexpected success.
      ASSERT_FALSE(opened) << c.name;
      EXPECT_EQ(opened.error(), *c.expected) << c.name;
    }
  }
}

TEST(SyncEnvelope, ErrorTexts) {
  EXPECT_EQ(cloud_data_error_text(CloudDataError::DifferentKey),
            "the cloud profile is locked with a different recovery code");
  EXPECT_EQ(cloud_data_error_text(CloudDataError::Damaged), "the cloud profile data is damaged");
  EXPECT_EQ(cloud_data_error_text(CloudDataError::NewerVersion),
            "the cloud profile was written by a newer Velmorin; update to sync");
}

// The key check is a known text sealed as an item of its own. A wrong key shows up as a different
// key id and gives DifferentKey; the right key with any other content gives Damaged.
TEST(SyncEnvelope, KeyCheckProvesTheKey) {
  SecretKey key = counting_key();
  EXPECT_TRUE(verify_key_check(key, seal_key_check(key)));

  SecretKey other;
  auto wrong_key = verify_key_check(other, seal_key_check(key));
  ASSERT_FALSE(wrong_key);
  EXPECT_EQ(wrong_key.error(), CloudDataError::DifferentKey);

  // Keeping the length and changing the last character catches a comparison that looks at the
  // length or the beginning only. The 34-character cut catches one that accepts a prefix.
  std::string same_length(sync_labels::kKeyCheckContent);
  same_length.back() = '!';
  for (std::string_view content : {std::string_view(same_length), std::string_view("anything else"),
                                   sync_labels::kKeyCheckContent.substr(0, 34)}) {
    // Sealed with the right key and item name, so these envelopes decrypt, and the comparison of
    // the content is what must refuse them.
    auto checked = verify_key_check(key, seal_envelope(key, kKeyCheckItem, as_bytes(content)));
    ASSERT_FALSE(checked) << content;
    EXPECT_EQ(checked.error(), CloudDataError::Damaged);
  }
  // The right content sealed as another item does not pass either.
  auto other_item =
      verify_key_check(key, seal_envelope(key, "settings", as_bytes(sync_labels::kKeyCheckContent)));
  ASSERT_FALSE(other_item);
  EXPECT_EQ(other_item.error(), CloudDataError::Damaged);

  // The version is changed after sealing. That it wins over the intact content shows that the
  // version is looked at first here too.
  auto newer = seal_key_check(key);
  newer.velmorin_sync = 7;
  EXPECT_EQ(verify_key_check(key, newer).error(), CloudDataError::NewerVersion);
}

// Writing gives one exact text, with the fields in declared order. Reading accepts any order,
// skips unknown fields and also takes a plain array of the four values in declared order.
TEST(SyncEnvelope, JsonFormWritesDeclaredOrderAndReadsLeniently) {
  EXPECT_EQ(serialize_envelope(kKnownEnvelope),
            R"({"velmorin_sync":1,"kid":"d8cd27d4370bc529","nonce":"AAECAwQFBgcICQoL",)"
            R"("data":"PCCleK2Ar3qve6ank4wWGfG_4kfSQSQBRZ2-NdKr66tHsUngu0GWLdo"})");
  EXPECT_EQ(parse_envelope(serialize_envelope(kKnownEnvelope)), kKnownEnvelope);
  // 4294967295 is the largest 32-bit unsigned value and is read; 4294967296 in the list below is
  // refused rather than wrapped to 0. Parsing checks the form alone: "n" is no usable nonce, yet
  // it passes here and would fail at opening.
  EXPECT_EQ(parse_envelope(R"({"data":"d","extra":[1,{}],"nonce":"n","kid":"k","velmorin_sync":4294967295})"),
            (Envelope{4294967295u, "k", "n", "d"}));
  EXPECT_EQ(parse_envelope(R"([1,"k","n","d"])"), (Envelope{1, "k", "n", "d"}));

  // Lenient reading has limits: a missing or repeated field, a negative, too large or fractional
  // version, a number in place of a text, an array of three or five values, and text after the
  // object are all refused.
  for (std::string_view bad : {
           R"({"kid":"k","nonce":"n","data":"d"})",
           R"({"velmorin_sync":1,"kid":"k","nonce":"n"})",
           R"({"velmorin_sync":1,"kid":"k","kid":"k","nonce":"n","data":"d"})",
           R"({"velmorin_sync":-1,"kid":"k","nonce":"n","data":"d"})",
           R"({"velmorin_sync":4294967296,"kid":"k","nonce":"n","data":"d"})",
           R"({"velmorin_sync":1.0,"kid":"k","nonce":"n","data":"d"})",
           R"({"velmorin_sync":1,"kid":7,"nonce":"n","data":"d"})",
           R"([1,"k","n"])",
           R"([1,"k","n","d","e"])",
           R"("text")",
           R"({"velmorin_sync":1,"kid":"k","nonce":"n","data":"d"} x)",
       }) {
    auto read = parse_envelope(bad);
    EXPECT_FALSE(read) << bad;
  }
  auto missing = parse_envelope(R"({"velmorin_sync":1})");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().display().find(expect_envelope()), std::string::npos)
      << missing.error().display();
}

}  // namespace
}  // namespace velmorin
