// A second implementation (crypto_peer.py, on Python's `cryptography`) opens
// what this code seals, and this code opens what the second one seals: proof
// that the formats, labels and derivations are what the code claims, not
// merely self-consistent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/encoding.h"
#include "base/files.h"
#include "base/json.h"
#include "sync/crypto.h"
#include "sync/envelope.h"
#include "sync/pairing_crypto.h"
#include "sync/pairing_link.h"
#include "sync/recovery_code.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

// Without the variable the path is relative to the working directory, so the test then has to be
// started from the source root.
std::filesystem::path peer_script() {
  const char* root = std::getenv("VELMORIN_SOURCE_DIR");
  return std::filesystem::path(root ? root : ".") / "tests/sync/crypto_peer.py";
}

// Goes through the serializer so that the peer gets the real written form, embedded as an object
// and not as a quoted string.
JsonValue envelope_json(const Envelope& envelope) {
  return *parse_json_strict(serialize_envelope(envelope));
}

// Returns a value, so it cannot use a fatal assertion. On failure it records the error and hands
// back an empty envelope, which makes the caller's opening fail as well.
Envelope envelope_from(const JsonValue& value) {
  auto envelope = visit_envelope(value);
  EXPECT_TRUE(envelope) << (envelope ? "" : envelope.error().display());
  return envelope ? *envelope : Envelope{};
}

// Makes an owned copy, so the text can be taken from a temporary, as is done with the recovery
// code below.
std::string text_of(const SecretBytes& bytes) {
  return std::string(secret_text(bytes));
}

// Everything sealed here goes into one JSON file. The peer checks it and writes its own sealed
// items to a second file, which is then opened here with the same key, the same requester key pair
// and the secret from the peer's link.
TEST(SyncInterop, SecondImplementationAgreesBothWays) {
  TempDir dir;
  // Fresh keys on each run keep the agreement from resting on one fixed set of inputs.
  SecretKey key = random_secret_key();
  std::string plaintext =
      R"({"schema":1,"entries":{"https://example.org/":{"v":{"added":1,"title":"Ex"},"t":1000,"d":"c"}}})";
  std::string code = text_of(format_recovery_code(key));
  KeyRequestKeys requester = make_key_request_keys();
  SecretKey link_secret = random_secret_key();

  JsonValue cpp = JsonValue::object();
  cpp["key"] = encode_base64url(key.span());
  cpp["kid"] = compute_sync_key_id(key);
  cpp["aad"] = encode_base64url(build_envelope_aad(key, "settings"));
  cpp["plaintext"] = encode_base64url(as_bytes(plaintext));
  cpp["envelope"] = envelope_json(seal_envelope(key, "settings", as_bytes(plaintext)));
  cpp["key_check"] = envelope_json(seal_key_check(key));
  cpp["recovery_code"] = code;
  auto answer = seal_key_answer("cpp-request-1", encode_base64url(requester.public_key), code);
  ASSERT_TRUE(answer);
  // The peer plays the requesting device, so it is given the requester's secret key as well. The
  // plaintext and the pairing code let it compare its own results with these.
  cpp["key_answer"] = JsonValue{{"pairing_id", "cpp-request-1"},
                                {"requester_secret", encode_base64url(requester.secret.span())},
                                {"requester_public", encode_base64url(requester.public_key)},
                                {"pairing_code", derive_pairing_code(requester.public_key)},
                                {"answer", JsonValue(serialize_sealed_request(*answer))},
                                {"plaintext", code}};
  // The link secret is passed both by itself and inside the link, which lets the link's format be
  // checked apart from the sealing.
  cpp["offer"] =
      JsonValue{{"offer_id", "cpp-offer-1"},
                {"link_secret", encode_base64url(link_secret.span())},
                {"sealed", JsonValue(serialize_sealed_offer(seal_add_device_offer(link_secret, code)))},
                {"plaintext", code},
                {"link", format_pairing_link("cpp-offer-1", link_secret)}};
  auto in = dir.path() / "cpp.json";
  auto out = dir.path() / "py.json";
  // Mode 0600 lets only the owner read the file, which holds secret keys in plain form.
  ASSERT_TRUE(write_file_atomically(in, write_json_compact(cpp), 0600));

  // Single quotes keep paths with blanks in one piece; a path that itself holds a single quote
  // would break the command.
  std::string command =
      "python3 '" + peer_script().string() + "' '" + in.string() + "' '" + out.string() + "'";
  // The peer reports a mismatch through its exit status, so any status but zero fails the test
  // before its output is read.
  ASSERT_EQ(std::system(command.c_str()), 0) << "the second implementation refused what this code sealed";

  auto py_text = read_file(out);
  ASSERT_TRUE(py_text);
  auto py = parse_json_strict(*py_text);
  ASSERT_TRUE(py);

  auto py_plain = decode_base64url((*py)["plaintext"].get<std::string>());
  ASSERT_TRUE(py_plain);
  // The peer seals its envelope as "bookmarks", while this side sealed as "settings". The next
  // check opens the same envelope under the wrong name and must get Damaged, which proves that the
  // peer binds the item name too.
  auto opened = open_envelope(key, "bookmarks", envelope_from((*py)["envelope"]));
  ASSERT_TRUE(opened);
  EXPECT_EQ(secret_text(*opened), as_text(*py_plain));
  EXPECT_EQ(open_envelope(key, "settings", envelope_from((*py)["envelope"])).error(),
            CloudDataError::Damaged);
  EXPECT_TRUE(verify_key_check(key, envelope_from((*py)["key_check"])));

  const JsonValue& py_answer = (*py)["key_answer"];
  auto sealed_request = read_sealed_request_value(py_answer["answer"]);
  ASSERT_TRUE(sealed_request);
  auto answer_plain = open_key_answer(py_answer["pairing_id"].get<std::string>(), requester, *sealed_request);
  ASSERT_TRUE(answer_plain);
  EXPECT_EQ(secret_text(*answer_plain), py_answer["plaintext"].get<std::string>());
  // The answer carries the key as a recovery code, so parsing the opened text must give back the
  // very key that was generated above.
  EXPECT_EQ(parse_recovery_code(secret_text(*answer_plain)), key);

  const JsonValue& py_offer = (*py)["offer"];
  auto link = parse_pairing_link(py_offer["link"].get<std::string>());
  ASSERT_TRUE(link);
  EXPECT_EQ(link->offer_id, py_offer["offer_id"].get<std::string>());
  auto sealed_offer = read_sealed_offer_value(py_offer["sealed"]);
  ASSERT_TRUE(sealed_offer);
  // Opens with the secret parsed from the peer's link, not with link_secret, so the link alone
  // must be enough.
  auto offer_plain = open_add_device_offer(link->secret, *sealed_offer);
  ASSERT_TRUE(offer_plain);
  EXPECT_EQ(secret_text(*offer_plain), py_offer["plaintext"].get<std::string>());
}

}  // namespace
}  // namespace velmorin
