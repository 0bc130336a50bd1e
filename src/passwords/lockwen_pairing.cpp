/*
 * Pairs the browser with the agent, and undoes or reports that pairing. lockwen_pair sends the
 * code under the browser's key, checks the identity in the answer against the stored one, saves
 * the record and only then publishes it on the bridge. A failure at any of these steps returns
 * before publishing, so the pairing in use stays as it was.
 */
#include "passwords/lockwen_pairing.h"

#include "base/clock.h"
#include "base/encoding.h"
#include "base/machine_name.h"
#include "base/unicode.h"
#include "passwords/agent_call.h"
#include "passwords/agent_reply.h"

namespace velmorin {
namespace {

// The identity in the pair reply's "data", lower-cased; none unless it is
// 64 ASCII hex digits.
std::optional<std::string> identity_of(const SecretJson& data) {
  const SecretJsonObject* object = data.as_object();
  if (object == nullptr) return std::nullopt;
  const SecretJson* identity = nullptr;
  // The loop runs to the end, so if the name occurs twice the last value counts.
  for (const auto& [name, value] : *object)
    if (name == "identity") identity = &value;
  if (identity == nullptr || identity->as_string() == nullptr) return std::nullopt;
  std::string text = ascii_lower(identity->as_string()->view());
  if (text.size() != 64) return std::nullopt;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  // The length is known to be 64 here; decoding finds out whether the characters are hex digits,
  // and the decoded bytes are not kept.
  auto bytes = decode_hex(text);
  if (!bytes || bytes->size() != 32) return std::nullopt;
  return text;
}

}  // namespace

std::string lockwen_machine_name() {
  return machine_name().value_or("this computer");
}

LockwenResult<bool> lockwen_pair(LockwenBridge& bridge, std::string_view code) {
  // A stored pairing gives two things: its key is used again instead of a fresh one, and its
  // identity is the one the answer must match.
  auto stored = load_lockwen_pairing(bridge.place());
  std::optional<BrowserKey> key;
  if (stored) key = browser_key_from_seed_hex(stored->seed.view());
  if (!key) key = BrowserKey::generate();

  LockwenRequest request = lockwen_op::Pair{
      .name = "Velmorin",
      .machine = lockwen_machine_name(),
      .code = SecretString(code),
      .kind = "browser",
      .ctx = new_lockwen_ctx("connect Velmorin so it can fill sign-ins"),
  };
  auto bytes = call_lockwen_agent(*key, request, bridge.setup().transport, bridge.setup().time_limits.pair);
  if (!bytes) return std::unexpected(bytes.error());
  auto reply = read_lockwen_reply(*bytes);
  if (!reply) return lockwen_unreachable("an unreadable answer");
  if (!reply->ok) return std::unexpected(lockwen_error_from_refusal(reply->text, false));

  auto identity = identity_of(reply->data);
  if (!identity) return lockwen_unreachable("Lockwen's answer had no identity key");
  // Tested before anything is written, so an answer from another agent leaves the stored record
  // untouched. Without a stored pairing, the first identity received is accepted.
  if (stored && stored->identity != *identity)
    return std::unexpected(lockwen_error::Message{std::string(kLockwenOtherIdentity)});

  // The key's seed is read here, before the key is moved into the published pairing below. A clock
  // set before 1970 is recorded as 0.
  StoredPairing record{secret_hex_lower(key->seed()), *identity,
                       std::max<std::int64_t>(unix_now_seconds(), 0)};
  // Saving comes before publishing, so calls do not start using a pairing that would be gone after
  // a restart.
  auto in_file = store_lockwen_pairing(bridge.place(), write_lockwen_pairing(record).view());
  if (!in_file) return std::unexpected(in_file.error());

  bridge.publish_pairing(std::make_shared<const LockwenPairing>(LockwenPairing{std::move(*key), *identity}));
  return *in_file;
}

void forget_lockwen_pairing(LockwenBridge& bridge) {
  bridge.publish_pairing(nullptr);
  remove_lockwen_pairing(bridge.place());
}

// May read storage, since cached_pairing loads on first need. The identity was checked to be 64
// characters before it was stored or loaded, so the prefix is always 12 long.
std::optional<std::string> lockwen_paired_key_prefix(LockwenBridge& bridge) {
  auto pairing = bridge.cached_pairing();
  if (!pairing) return std::nullopt;
  return pairing->identity.substr(0, 12);
}

}  // namespace velmorin
