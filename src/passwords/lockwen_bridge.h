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

}  // namespace velmorin
