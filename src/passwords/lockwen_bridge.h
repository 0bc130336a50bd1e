#pragma once
// The bridge to the password manager: where the pairing is stored, how the
// agent is reached, and the pairing in use, shared by every call. One bridge
// serves the whole process; worker threads hold it by shared pointer.

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "passwords/agent_reply.h"
#include "passwords/agent_socket.h"
#include "passwords/browser_key.h"
#include "passwords/key_store.h"
#include "passwords/lockwen_error.h"
#include "passwords/pairing_record.h"

namespace velmorin {

// How long each call may take before the browser gives up on the agent.
// Pairing waits for the person to confirm the code in Lockwen; a fill may
// wait for them to approve it there.
struct LockwenTimeLimits {
  std::chrono::milliseconds pair{std::chrono::minutes(5)};
  std::chrono::milliseconds suggest{std::chrono::seconds(20)};
  std::chrono::milliseconds fill{std::chrono::minutes(1)};
};

struct LockwenSetup {
  std::filesystem::path profile_dir;
  std::shared_ptr<KeyStore> key_store;  // none: the pairing lives in "lockwen.json"
  LockwenTransport transport{default_lockwen_socket_path()};
  LockwenTimeLimits time_limits;
};

// The pairing in use: the browser's key pair and the agent's identity
// (64 lower-case hex digits). Calls keep their own reference until they end.
struct LockwenPairing {
  BrowserKey key;
  std::string identity;
};

class LockwenBridge {
 public:
  explicit LockwenBridge(LockwenSetup setup) : setup_(std::move(setup)) {}
  LockwenBridge(const LockwenBridge&) = delete;
  LockwenBridge& operator=(const LockwenBridge&) = delete;

  const LockwenSetup& setup() const { return setup_; }
  PairingPlace place() const { return {setup_.profile_dir, setup_.key_store.get()}; }

  // The pairing in use, loaded from storage on first need; none when not paired.
  std::shared_ptr<const LockwenPairing> cached_pairing();
  // Replaces (or, with none, drops) the pairing in use.
  void publish_pairing(std::shared_ptr<const LockwenPairing> pairing);

 private:
  LockwenSetup setup_;
  std::mutex pairing_mutex_;
  std::shared_ptr<const LockwenPairing> cached_;
};

// The user texts of the pairing.
inline constexpr std::string_view kLockwenOtherIdentity =
    "A different Lockwen answered than the one Velmorin paired with. Disconnect Lockwen in Settings first if "
    "that is expected.";

// Pairs with the agent (the person confirms `code` in Lockwen) and stores
// the result; true when it went to "lockwen.json". Blocking.
LockwenResult<bool> lockwen_pair(LockwenBridge& bridge, std::string_view code);

// The disconnect: forgets the pairing here; the agent is not told.
void forget_lockwen_pairing(LockwenBridge& bridge);

// The first 12 characters of the pinned identity; none when not paired.
std::optional<std::string> lockwen_paired_key_prefix(LockwenBridge& bridge);

// The computer's name sent when pairing.
std::string lockwen_machine_name();

// A sign-in's fill data; its texts are wiped when it is released.
struct FilledSignIn {
  SecretString username;
  SecretString password;
  std::optional<SecretString> code;
};

// The sign-ins the agent holds for a page address (at most 8). Blocking.
LockwenResult<std::vector<Suggestion>> lockwen_suggest(LockwenBridge& bridge, std::string_view address);
// The fill data of the picked sign-in. Blocking.
LockwenResult<FilledSignIn> lockwen_fill(LockwenBridge& bridge, std::string_view item, std::string_view address);

}  // namespace velmorin
