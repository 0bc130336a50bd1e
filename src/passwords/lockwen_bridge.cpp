#include "passwords/lockwen_bridge.h"

namespace velmorin {

std::shared_ptr<const LockwenPairing> LockwenBridge::cached_pairing() {
  // Loading under the lock: threads asking at the same moment load once.
  std::lock_guard lock(pairing_mutex_);
  if (cached_) return cached_;
  auto record = load_lockwen_pairing(place());
  if (!record) return nullptr;
  auto key = browser_key_from_seed_hex(record->seed.view());
  if (!key) return nullptr;
  cached_ = std::make_shared<const LockwenPairing>(LockwenPairing{std::move(*key), record->identity});
  return cached_;
}

void LockwenBridge::publish_pairing(std::shared_ptr<const LockwenPairing> pairing) {
  std::lock_guard lock(pairing_mutex_);
  cached_ = std::move(pairing);
}

}  // namespace velmorin
