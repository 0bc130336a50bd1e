// Key answers, Add-a-device offers, pairing codes and pairing links.
#include <gtest/gtest.h>

#include "base/encoding.h"
#include "base/json.h"
#include "sync/crypto.h"
#include "sync/labels.h"
#include "sync/pairing_crypto.h"
#include "sync/pairing_link.h"
#include "sync/recovery_code.h"
#include "sync/support.h"

namespace velmorin {
namespace {

using sync_test::counting_key;
using sync_test::key_from_hex;

// The recovery code of counting_key() as plaintext: 56 symbols and 13 dashes, 69 bytes. Sealing
// adds 16 bytes, so the data texts in the known answers below are 85 bytes, or 114 base64url
// characters.
constexpr std::string_view kPlain = "000G-40R4-0M30-E209-185G-R38E-1W81-24GK-2GAH-C5RR-34D1-P70X-3RFP-63ED";

// Gives the key in the form seal_key_answer takes: unpadded base64url text, not raw bytes.
std::string public_text(const KeyRequestKeys& keys) {
  return encode_base64url(keys.public_key);
}

// An answer is tied to both the request id and the requester's key pair. Changing either one alone
// gives AnswerDoesNotOpen, so an answer can't serve another request.
TEST(SyncKeyAnswer, SealedAnswerOpensForTheSameRequestOnly) {
  KeyRequestKeys keys = make_key_request_keys();
  EXPECT_EQ(keys.public_key, x25519_public_key(keys.secret));
  auto answer = seal_key_answer("a", public_text(keys), kPlain);
  ASSERT_TRUE(answer);
  // Lengths without padding: 32 bytes are 256 bits, which need 43 characters of 6 bits; the
  // 12-byte nonce is 96 bits, exactly 16 characters.
  EXPECT_EQ(answer->epk.size(), 43u);
  EXPECT_EQ(answer->nonce.size(), 16u);
  auto opened = open_key_answer("a", keys, *answer);
  ASSERT_TRUE(opened);
  EXPECT_EQ(secret_text(*opened), kPlain);

  // Keys and answer are unchanged here, so the failure can only come from the id.
  auto other_id = open_key_answer("b", keys, *answer);
  ASSERT_FALSE(other_id);
  EXPECT_EQ(other_id.error(), PairingError::AnswerDoesNotOpen);
  auto other_keys = open_key_answer("a", make_key_request_keys(), *answer);
  ASSERT_FALSE(other_keys);
  EXPECT_EQ(other_keys.error(), PairingError::AnswerDoesNotOpen);
}

// Opens an answer this code didn't seal. A round trip would still pass if sealing and opening
// changed in the same way; fixed bytes catch that.
TEST(SyncKeyAnswer, KnownAnswer) {
  // Written by crypto_peer.py: the requester holds RFC 7748's first secret, the
  // answering device used the second as its ephemeral one, nonce 00..0b.
  KeyRequestKeys requester;
  requester.secret = key_from_hex("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb");
  requester.public_key = x25519_public_key(requester.secret);
  const SealedRequest answer{"3p7bfXt9wbTTW2HC7OQ1Nz-DQ8hbeGdNrfx-FG-IK08", "AAECAwQFBgcICQoL",
                             "QCE65bkFded3fpsx7MrV7bZ6tP0KBFO7IomZtCX9Xc1_h-CYbQQ_"
                             "BSNIotc1gQ3lM1qXPURat5mDU2oZykI8w8BhIRv2iY0ZcNpkOGsePG2WnOE8"
                             "Dw"};
  PublicKey epk = decode_key_base64url(answer.epk)->bytes;
  auto shared = x25519_shared_secret(requester.secret, epk);
  ASSERT_TRUE(shared);
  // The derived key is checked before the answer is opened, so a failure tells whether the
  // derivation or the later decryption changed. The ephemeral key goes in before the requester's
  // key.
  EXPECT_EQ(hex_lower(derive_pairing_key(*shared, epk, requester.public_key).span()),
            "3d39a705dd9f0c4adb9fa41335bc77e15f79f0e2f609808007ff9920654aba59");
  auto opened = open_key_answer("pair-1", requester, answer);
  ASSERT_TRUE(opened);
  EXPECT_EQ(secret_text(*opened), kPlain);
}

// A key text must decode to exactly 32 bytes and must not be a low-order point. X25519 with such a
// point gives all zeros whatever the secret is, so the shared secret would hide nothing.
TEST(SyncKeyAnswer, UnusableRequestKeys) {
  const std::string unusable[] = {
      "not base64url!",
      encode_base64url(Bytes(31, 5)),
      encode_base64url(Bytes(33, 5)),
      encode_base64url(Bytes(32, 0)),  // low order
      encode_base64url(*decode_hex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800")),
  };
  for (const std::string& text : unusable) {
    auto answer = seal_key_answer("a", text, kPlain);
    ASSERT_FALSE(answer) << text;
    EXPECT_EQ(answer.error(), PairingError::KeyUnusable);
  }
  KeyRequestKeys keys = make_key_request_keys();
  SealedRequest good = *seal_key_answer("a", public_text(keys), kPlain);
  // The same texts as the answer's ephemeral key. The opening side must also say KeyUnusable,
  // which keeps a bad key distinct from an answer that merely doesn't decrypt.
  for (const std::string& text : unusable) {
    SealedRequest bad = good;
    bad.epk = text;
    auto opened = open_key_answer("a", keys, bad);
    ASSERT_FALSE(opened) << text;
    EXPECT_EQ(opened.error(), PairingError::KeyUnusable);
  }
  // White space around the key texts is trimmed.
  EXPECT_TRUE(seal_key_answer("a", " " + public_text(keys) + "\n", kPlain));
}

// Each case starts from a good answer and replaces only nonce and data. Blanks around the texts
// are trimmed, while a wrong nonce length, padding, a cut or a flipped bit all end in the same
// error.
TEST(SyncKeyAnswer, DamagedAnswersDoNotOpen) {
  KeyRequestKeys keys = make_key_request_keys();
  SealedRequest good = *seal_key_answer("req-1", public_text(keys), kPlain);
  Bytes data = *decode_base64url(good.data);
  Bytes changed = data;
  // One flipped bit inside the encrypted text; the length stays right, so only authentication can
  // notice it.
  changed[5] ^= 1;
  struct Case {
    const char* name;
    std::string nonce, data;
    bool opens;
  };
  // Sealing adds 16 bytes to the plaintext, so data of 15 bytes is too short even for an empty
  // one. The nonces of 11 and 13 bytes sit on either side of the required 12.
  const Case cases[] = {
      {"blanks around both", " " + good.nonce + "\n", "\t" + good.data + " \r\n", true},
      {"nonce of 11 bytes", encode_base64url(Bytes(11, 0)), good.data, false},
      {"nonce of 13 bytes", encode_base64url(Bytes(13, 0)), good.data, false},
      {"padded nonce", good.nonce + "=", good.data, false},
      {"data of 15 bytes", good.nonce, encode_base64url(std::span(data).first(15)), false},
      {"changed data byte", good.nonce, encode_base64url(changed), false},
      {"data not base64url", good.nonce, "*" + good.data, false},
  };
  for (const Case& c : cases) {
    SealedRequest answer = good;
    answer.nonce = c.nonce;
    answer.data = c.data;
    auto opened = open_key_answer("req-1", keys, answer);
    EXPECT_EQ(opened.has_value(), c.opens) << c.name;
    // The error may be read only when there is no value. A case that opens against expectation has
    // already been reported by the line before, and the loop goes on.
    if (!c.opens && !opened) {
      EXPECT_EQ(opened.error(), PairingError::AnswerDoesNotOpen) << c.name;
    }
  }
}

// 0xC3 starts a two-byte UTF-8 sequence that never gets its second byte. Sealing takes the bytes
// as they are; the check happens on opening, after a decryption that succeeds, and gives the usual
// error.
TEST(SyncKeyAnswer, PlaintextMustBeUtf8) {
  KeyRequestKeys keys = make_key_request_keys();
  auto answer = seal_key_answer("a", public_text(keys), "caf\xc3");
  ASSERT_TRUE(answer);
  auto opened = open_key_answer("a", keys, *answer);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), PairingError::AnswerDoesNotOpen);
}

// Both public keys enter the salt in a fixed order, so sealer and opener must pass them alike:
// first the ephemeral key, then the requester's.
TEST(SyncKeyAnswer, PairingKeyBindsBothPublicKeys) {
  SecretKey shared = counting_key();
  PublicKey a{}, b{};
  b[0] = 1;
  // HKDF-SHA256 (RFC 5869) with salt a || b and the key-answer label, worked
  // out with another HKDF implementation.
  EXPECT_EQ(derive_pairing_key(shared, a, b),
            key_from_hex("e7e9ba1a41c5694704d023ae02e9acb3e0c2207969c6a7c1eea6621fc73e397b"));
  // Swapping the keys changes the salt and therefore the result.
  EXPECT_FALSE(derive_pairing_key(shared, a, b) == derive_pairing_key(shared, b, a));
}

// An offer needs no key exchange: whoever holds the link secret can open it, and another secret
// gives AnswerDoesNotOpen.
TEST(SyncAddDeviceOffer, SealsUnderTheLinkSecret) {
  SecretKey secret = random_secret_key();
  SealedOffer offer = seal_add_device_offer(secret, kPlain);
  auto opened = open_add_device_offer(secret, offer);
  ASSERT_TRUE(opened);
  EXPECT_EQ(secret_text(*opened), kPlain);

  auto wrong = open_add_device_offer(random_secret_key(), offer);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), PairingError::AnswerDoesNotOpen);

  SealedOffer padded = offer;
  // Twelve bytes fill 16 characters exactly, so the padding sign is surplus and the text is
  // refused, though blanks around it are trimmed.
  padded.nonce += "=";
  EXPECT_FALSE(open_add_device_offer(secret, padded));
  SealedOffer blanks{" " + offer.nonce + " ", "\n" + offer.data};
  EXPECT_TRUE(open_add_device_offer(secret, blanks));
}

// Pins the offer format against bytes sealed elsewhere, as the key-answer test does for its own
// format.
TEST(SyncAddDeviceOffer, KnownAnswer) {
  // Written by crypto_peer.py under link secret 00..1f with nonce 00..0b.
  const SealedOffer offer{"AAECAwQFBgcICQoL",
                          "BAd61P0md86dOBR9MuXhxfjJO-qLVjI2Oqm7euOkXuuettpdHAaRInOqGlvfOxyR-"
                          "DAtYKFR3XpBwpgvyRO7NwnVbpxDKcdlrPzi6YcALUtQF8hZ"
                          "Ew"};
  auto opened = open_add_device_offer(counting_key(), offer);
  ASSERT_TRUE(opened);
  EXPECT_EQ(secret_text(*opened), kPlain);
}

// Rebuilds the offer key by hand and opens the box one level below open_add_device_offer. This
// shows that the key comes from HKDF with the kOfferInfo label and that the associated data is a
// separate, fixed text.
TEST(SyncAddDeviceOffer, SealedBoxUsesTheFixedAssociatedData) {
  SecretKey secret = counting_key();
  SealedOffer offer = seal_add_device_offer(secret, "x");
  SecretKey key = hkdf_sha256({}, secret.span(), as_bytes(sync_labels::kOfferInfo));
  EXPECT_TRUE(open_sealed_box(key, offer.nonce, offer.data, as_bytes(sync_labels::kOfferAssociatedData)));
  // The right key with other associated data must fail, so changing that constant makes offers
  // sealed earlier unreadable.
  EXPECT_FALSE(open_sealed_box(key, offer.nonce, offer.data, as_bytes("velmorin-add-device/v2")));
}

// A code is computed from the public key alone, so two devices that hold the same key show the
// same digits. Its shape is three digits, a space and three digits.
TEST(SyncPairingCode, KnownAnswersAndShape) {
  // Public keys of RFC 7748's test vectors; codes computed by crypto_peer.py.
  PublicKey alice =
      x25519_public_key(key_from_hex("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb"));
  PublicKey bob =
      x25519_public_key(key_from_hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
  EXPECT_EQ(derive_pairing_code(alice), "213 726");
  EXPECT_EQ(derive_pairing_code(bob), "227 224");
  // Many random keys are tried so that codes with small numbers turn up too; those must keep their
  // leading zeros to stay 7 characters long.
  for (int i = 0; i < 200; ++i) {
    std::string code = derive_pairing_code(make_key_request_keys().public_key);
    ASSERT_EQ(code.size(), 7u) << code;
    // The cast matters because std::isdigit is undefined for negative char values.
    for (int at : {0, 1, 2, 4, 5, 6}) ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(code[at]))) << code;
    ASSERT_EQ(code[3], ' ') << code;
  }
}

TEST(SyncPairingError, Texts) {
  EXPECT_EQ(pairing_error_to_string(PairingError::KeyUnusable), "the other device's key isn't usable");
  EXPECT_EQ(pairing_error_to_string(PairingError::AnswerDoesNotOpen),
            "the answer from the other device doesn't open on this one");
}

// Objects are written with sorted keys and without blanks, but read in any key order. Arrays are
// read by position, in the order epk, nonce, data, or nonce, data for an offer.
TEST(SyncSealedRecords, JsonForms) {
  SealedRequest request{"E", "N", "D"};
  EXPECT_EQ(write_json_compact(serialize_sealed_request(request)), R"({"data":"D","epk":"E","nonce":"N"})");
  EXPECT_EQ(write_json_compact(serialize_sealed_offer(SealedOffer{"N", "D"})), R"({"data":"D","nonce":"N"})");

  // The parse result is used unchecked, so each text passed in must be one that parse_json_strict
  // accepts; the refusals tested below belong to the record reader.
  auto read_request = [](std::string_view text) {
    return read_sealed_request_value(*parse_json_strict(text));
  };
  auto read_offer = [](std::string_view text) { return read_sealed_offer_value(*parse_json_strict(text)); };
  // An unknown member such as "x" is skipped rather than refused.
  EXPECT_EQ(read_request(R"({"nonce":"N","x":1,"data":"D","epk":"E"})"), request);
  EXPECT_EQ(read_request(R"(["E","N","D"])"), request);
  EXPECT_EQ(read_offer(R"({"data":"D","nonce":"N"})"), (SealedOffer{"N", "D"}));
  EXPECT_EQ(read_offer(R"(["N","D"])"), (SealedOffer{"N", "D"}));
  // Refused are a missing field, a field that isn't a string, a repeated key, an array that is too
  // short, and null.
  for (std::string_view bad : {R"({"epk":"E","nonce":"N"})", R"({"epk":"E","nonce":"N","data":1})",
                               R"({"epk":"E","epk":"E","nonce":"N","data":"D"})", R"(["E","N"])", "null"})
    EXPECT_FALSE(read_request(bad)) << bad;
  // An array must have exactly two items: one too many is refused just as an empty one is.
  for (std::string_view bad : {R"({"nonce":"N"})", R"(["N","D","E"])", "[]"})
    EXPECT_FALSE(read_offer(bad)) << bad;
  // The error text has to name the record that was expected, so a reader of the message knows what
  // failed to parse.
  auto missing = read_offer("{}");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().display().find(expect_sealed_offer()), std::string::npos);
  EXPECT_EQ(expect_sealed_request(), "struct SealedRequest");
}

// Formatting puts o before k and leaves the offer id's case alone. An id of 64 characters still
// survives the round trip.
TEST(SyncPairingLink, FormatsAndParsesBack) {
  SecretKey secret = counting_key();
  std::string k = encode_base64url(secret.span());
  std::string link = format_pairing_link("Offer_1-x", secret);
  EXPECT_EQ(link, "velmorin://pair?o=Offer_1-x&k=" + k);
  auto parsed = parse_pairing_link(link);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->offer_id, "Offer_1-x");
  EXPECT_EQ(parsed->secret, secret);
  std::string longest(64, 'a');
  EXPECT_EQ(parse_pairing_link(format_pairing_link(longest, secret))->offer_id, longest);
}

// Scheme and host ignore case, parameter names don't. Parameters may come in any order, unknown or
// empty ones are skipped, and percent escapes are not decoded, so "a%41" is refused for its
// percent sign.
TEST(SyncPairingLink, AcceptedAndRefusedForms) {
  std::string k = encode_base64url(counting_key().span());
  // A second valid secret, so that the case with two k parameters can tell which one was taken.
  std::string other_k = encode_base64url(random_secret_key().span());
  struct Case {
    std::string link;
    std::optional<std::string> offer_id;  // none: refused
  };
  // When a parameter is repeated the last one counts, even if it is bad: a good k followed by
  // "%%%" is refused instead of falling back. Offer ids hold 1 to 64 characters, hence the empty
  // one and the one of 65.
  const Case cases[] = {
      {"VELMORIN://PAIR?o=abc&k=" + k, "abc"},
      {"velmorin://pair/?o=abc&k=" + k, "abc"},
      {"Velmorin://Pair/?k=" + k + "&o=abc", "abc"},
      {"  velmorin://pair?o=abc&k=" + k + "\n", "abc"},
      {"velmorin://pair?x=1&&o=abc&junk&k=" + k + "&oo=zzz", "abc"},
      {"velmorin://pair?o=first&o=second&k=" + other_k + "&k=" + k, "second"},
      {"velmorin://pairing?o=abc&k=" + k, std::nullopt},
      {"velmorin://pair/x?o=abc&k=" + k, std::nullopt},
      {"velmorin://pair", std::nullopt},
      {"velmorin://pair&o=abc&k=" + k, std::nullopt},
      {"velmorin://pair?o=a.c&k=" + k, std::nullopt},
      {"velmorin://pair?o=a%41&k=" + k, std::nullopt},
      {"velmorin://pair?o=&k=" + k, std::nullopt},
      {"velmorin://pair?o=" + std::string(65, 'a') + "&k=" + k, std::nullopt},
      {"velmorin://pair?k=" + k, std::nullopt},
      {"velmorin://pair?o=abc", std::nullopt},
      {"velmorin://pair?o=abc&K=" + k, std::nullopt},
      {"velmorin://pair?O=abc&k=" + k, std::nullopt},
      {"velmorin://pair?o=abc&k=" + k + "=", std::nullopt},
      {"velmorin://pair?o=abc&k=" + encode_base64url(Bytes(31, 1)), std::nullopt},
      {"velmorin://pair?o=abc&k=" + k + "&k=%%%", std::nullopt},
      {"https://pair?o=abc&k=" + k, std::nullopt},
  };
  for (const Case& c : cases) {
    auto parsed = parse_pairing_link(c.link);
    EXPECT_EQ(parsed.has_value(), c.offer_id.has_value()) << c.link;
    if (parsed && c.offer_id) {
      EXPECT_EQ(parsed->offer_id, *c.offer_id) << c.link;
      // Accepted links all carry the counting key, so this also proves that the last k won over
      // other_k.
      EXPECT_EQ(parsed->secret, counting_key()) << c.link;
    }
  }
}

}  // namespace
}  // namespace velmorin
