// The stored pairing record: reading, where it is looked for, and storing.
#include "passwords/pairing_record.h"

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "base/files.h"
#include "passwords/lockwen_pairing.h"
#include "passwords/lockwen_sign_ins.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

// Checks the stored pairing record from its text form up to its use by the bridge. The record is
// JSON with a seed, an identity and an optional time, kept in a credential store when there is one
// and otherwise in lockwen.json in the profile folder. Loading prefers the credential store, and
// the bridge caches a valid record until it is told to forget it. An in-memory key store and
// temporary folders stand in for the real places, and the socket path leads to no agent.
const std::string kSeed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
const std::string kIdentity = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The tail goes in just before the closing brace, so a case can add, replace or leave out the
// paired value, or repeat a key, without spelling out the whole record.
std::string record(std::string_view seed, std::string_view identity,
                   std::string_view tail = R"(,"paired":5)") {
  return std::string(R"({"seed":")") + std::string(seed) + R"(","identity":")" + std::string(identity) +
         "\"" + std::string(tail) + "}";
}

// Holds one secret in memory. Reading fails when it is empty or another entry name is asked for,
// which is how a store without a credential looks to the loader.
class FakeKeyStore : public KeyStore {
 public:
  Result<SecretString> read_secret(std::string_view name) override {
    if (!secret || name != kLockwenKeyEntry) return fail("no such credential");
    return SecretString(*secret);
  }
  Status write_secret(std::string_view, std::string_view text) override {
    secret = std::string(text);
    return ok();
  }
  Status delete_secret(std::string_view) override {
    secret.reset();
    return ok();
  }
  // Open to the tests, so that they can plant an invalid record directly and see whether a write
  // or delete arrived.
  std::optional<std::string> secret;
};

TEST(PairingRecord, ValidatesSeedAndIdentity) {
  struct Case {
    std::string text;
    // Seed and identity must each be exactly 64 hex digits, in either case; 62 digits plus a
    // two-byte é make 64 bytes and still fail. The time may be missing or negative but must be a
    // signed 64-bit integer, so 9223372036854775808, one above the maximum, is refused. A second
    // seed is refused even when it equals the first, while unknown keys are ignored.
    bool valid;
  } cases[] = {
      {record(kSeed, kIdentity), true},
      {record(kSeed, kIdentity, ""), true},
      {record(kSeed, kIdentity, R"(,"other":[1])"), true},
      {record(kSeed, "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"), true},
      {record(kSeed.substr(0, 63), kIdentity), false},
      {record(kSeed + "00", kIdentity), false},
      {record(kSeed, kIdentity.substr(0, 63) + "g"), false},
      {record(kSeed, kIdentity.substr(0, 62)), false},
      {record(kSeed, kIdentity.substr(0, 62) + "\xC3\xA9"), false},
      {record(kSeed, kIdentity, R"(,"paired":2.5)"), false},
      {record(kSeed, kIdentity, R"(,"paired":9223372036854775808)"), false},
      {record(kSeed, kIdentity, R"(,"paired":"5")"), false},
      {record(kSeed, kIdentity, R"(,"seed":")" + kSeed + "\""), false},
      {R"({"identity":")" + kIdentity + "\"}", false},
      {R"({"seed":")" + kSeed + "\"}", false},
      {"[]", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_lockwen_pairing(as_bytes(c.text)).has_value(), c.valid) << c.text;

  auto parsed = parse_lockwen_pairing(as_bytes(record(kSeed, kIdentity, R"(,"paired":-7)")));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->seed, kSeed);
  EXPECT_EQ(parsed->identity, kIdentity);
  EXPECT_EQ(parsed->paired, -7);
}

TEST(PairingRecord, WrittenCompactlyInKeyOrder) {
  StoredPairing stored{SecretString(kSeed), kIdentity, 1700000000};
  // Compared byte for byte: no spaces, and the keys in the order seed, identity, paired.
  EXPECT_EQ(write_lockwen_pairing(stored).view(), record(kSeed, kIdentity, R"(,"paired":1700000000)"));
}

TEST(PairingRecord, CredentialStoreRecordWinsEvenWhenInvalid) {
  TempDir profile;
  FakeKeyStore store;
  PairingPlace place{profile.path(), &store};
  // The file is valid throughout the first three loads, so a refusal below cannot be blamed on it.
  ASSERT_TRUE(write_file_atomically(profile.path() / "lockwen.json", record(kSeed, kIdentity), 0600));

  // No credential: the file is read.
  EXPECT_TRUE(load_lockwen_pairing(place));
  // An invalid credential: not paired, whatever the file says.
  store.secret = record(kSeed.substr(0, 63), kIdentity);
  // A broken credential does not fall back to the file; otherwise an outdated pairing in the file
  // could quietly come back into use.
  EXPECT_FALSE(load_lockwen_pairing(place));
  store.secret = record(kSeed, kIdentity);
  EXPECT_TRUE(load_lockwen_pairing(place));
  // Without a credential store only the file counts.
  std::filesystem::remove(profile.path() / "lockwen.json");
  // The fake store still holds a valid record here, but it is not part of the place that is
  // passed.
  EXPECT_FALSE(load_lockwen_pairing({profile.path(), nullptr}));
}

TEST(PairingRecord, StoringFallsBackToTheFileAndReportsFailure) {
  TempDir profile;
  // Neither level of this folder exists yet, so storing has to create both.
  auto folder = profile.path() / "deep" / "Velmorin";
  auto stored = store_lockwen_pairing({folder, nullptr}, record(kSeed, kIdentity));
  ASSERT_TRUE(stored);
  // True means the record went to the file, false that the credential store took it.
  EXPECT_TRUE(*stored);
  EXPECT_EQ(read_file(folder / "lockwen.json").value(), record(kSeed, kIdentity));

  FakeKeyStore store;
  stored = store_lockwen_pairing({folder, &store}, record(kSeed, kIdentity));
  ASSERT_TRUE(stored);
  EXPECT_FALSE(*stored);
  // Moving to the credential store also deletes the file from the step before, so no second copy
  // of the seed stays on disk.
  EXPECT_FALSE(std::filesystem::exists(folder / "lockwen.json"));

  // A profile "folder" that is a file cannot take the record.
  ASSERT_TRUE(write_file_atomically(profile.path() / "plain", "x"));
  auto failed = store_lockwen_pairing({profile.path() / "plain" / "Velmorin", nullptr}, "{}");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(describe_lockwen_error(failed.error())
                  .starts_with("Lockwen could not be reached: the key could not be saved: "));

  remove_lockwen_pairing({folder, &store});
  EXPECT_FALSE(store.secret);
}

TEST(PairingCache, InvalidRecordMeansNotPairedAndValidOneIsCachedOnce) {
  TempDir profile;
  auto file = profile.path() / "lockwen.json";
  LockwenSetup setup;
  setup.profile_dir = profile.path();
  // Nothing listens at this path, which keeps the test away from any agent running on the machine.
  setup.transport.socket_path = profile.path() / "no-agent.sock";
  LockwenBridge bridge(setup);

  ASSERT_TRUE(write_file_atomically(file, record(kSeed.substr(0, 63), kIdentity), 0600));
  EXPECT_FALSE(lockwen_paired_key_prefix(bridge));
  // The missing pairing is reported before any connection is tried; otherwise the absent agent
  // would give NotRunning.
  EXPECT_EQ(lockwen_suggest(bridge, "https://a.test/").error(), LockwenError(lockwen_error::NotPaired{}));

  ASSERT_TRUE(write_file_atomically(file, record(kSeed, kIdentity), 0600));
  // The first twelve hex digits of the identity. The earlier failure was not cached, so the
  // corrected file is picked up by the same bridge.
  EXPECT_EQ(lockwen_paired_key_prefix(bridge), "0123456789ab");
  auto pairing = bridge.cached_pairing();
  ASSERT_TRUE(pairing);
  // The public key is derived from the seed and is separate from the stored identity.
  EXPECT_EQ(hex_lower(pairing->key.public_key()),
            "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  // Cached: the file is not read again, and calls keep their reference after a disconnect.
  std::filesystem::remove(file);
  EXPECT_EQ(bridge.cached_pairing(), pairing);
  forget_lockwen_pairing(bridge);
  EXPECT_FALSE(bridge.cached_pairing());
  // Forgetting clears the bridge's cache but not the pairing already handed out, so a call in
  // progress can finish with it.
  EXPECT_EQ(pairing->identity, kIdentity);
  // Paired but the agent is gone: the call itself fails.
  ASSERT_TRUE(write_file_atomically(file, record(kSeed, kIdentity), 0600));
  // The file is written again because forgetting left the bridge unpaired. With a valid record the
  // call gets as far as the socket and fails there.
  EXPECT_EQ(lockwen_suggest(bridge, "https://a.test/").error(), LockwenError(lockwen_error::NotRunning{}));
}

TEST(MachineName, TrimmedEnvironmentValueOrAFallback) {
  {
    // The variable is set only for this block, so each case starts without the values of the one
    // before.
    ScopedEnv computer("COMPUTERNAME", "  desk-7 \t");
    EXPECT_EQ(lockwen_machine_name(), "desk-7");
  }
  {
    ScopedEnv computer("COMPUTERNAME", " \xE2\x80\x83 ");  // an em space only
    // The em space counts as blank, so the first variable trims down to nothing and this one is
    // used instead.
    ScopedEnv host("HOSTNAME", "laptop");
    EXPECT_EQ(lockwen_machine_name(), "laptop");
  }
  ScopedEnv computer("COMPUTERNAME", nullptr), host("HOSTNAME", nullptr);
  // Only a non-empty name can be expected here, since the fallback may differ between machines.
  EXPECT_FALSE(lockwen_machine_name().empty());
}

}  // namespace
}  // namespace velmorin
