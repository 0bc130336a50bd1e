/*
 * Reads and writes what sync keeps on the device, with state files and keys named by the hash from
 * hash_sync_account. Losing the device record or a state file is tolerated: a fresh record is
 * made, or the round works without a base, and failed writes of either are dropped. The key is
 * treated more strictly: store_sync_key reports whether it was kept, the keyring goes before the
 * file, and the text copies made of it here are wiped after use.
 */
#include "sync/sync_files.h"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include <cstdlib>

#include "account/session_store.h"
#include "base/encoding.h"
#include "base/files.h"
#include "base/json.h"
#include "base/machine_name.h"
#include "base/random.h"
#include "profile/profile_dir.h"
#include "sync/crypto.h"
#include "sync/recovery_code.h"

namespace velmorin {
namespace {

constexpr unsigned kOwnerOnly = 0600;
// Files of many thousand bookmarks stay far below this.
constexpr std::size_t kMaxStateBytes = std::size_t{64} << 20;
constexpr std::size_t kMaxSmallFileBytes = 4096;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::filesystem::path state_path(const std::filesystem::path& folder, std::string_view account_key) {
  return folder / fmt::format("state-{}.json", account_key);
}

std::filesystem::path key_path(const std::filesystem::path& folder, std::string_view account_key) {
  return folder / fmt::format("key-{}.txt", account_key);
}

// The folder holds keys: owner only, like the profile folder around it.
bool write_owner_only(const std::filesystem::path& path, std::string_view content) {
  if (!create_dirs(path.parent_path(), 0700)) return false;
  return write_file_atomically(path, content, kOwnerOnly).has_value();
}

}  // namespace

std::filesystem::path resolve_sync_folder() {
  return resolve_profile_dir() / "sync";
}

// Trailing slashes are cut so that both spellings of a base give one account key. The newline
// keeps the two parts apart: base "ab" with id "c" and base "a" with id "bc" would otherwise hash
// alike. The first 8 digest bytes become the 16 hex digits. Any change to this input makes keys
// and state files already stored unreachable.
std::string hash_sync_account(std::string_view issuer_base_url, std::string_view account_id) {
  while (issuer_base_url.ends_with('/')) issuer_base_url.remove_suffix(1);
  const std::string_view newline = "\n";
  Sha256Digest digest = sha256({bytes_of(issuer_base_url), bytes_of(newline), bytes_of(account_id)});
  return hex_lower(std::span<const std::uint8_t>(digest.data(), 8));
}

Device load_or_create_device_record(const std::filesystem::path& sync_folder) {
  auto text = read_file(sync_folder / "device.json", kMaxSmallFileBytes, LinkPolicy::Refuse);
  if (text) {
    auto device = visit_device_record(*text);
    // A record with an empty id counts as missing, since the id keys this device's tabs in a
    // round.
    if (device && !device->id.empty()) return *device;
  }
  Device fresh{hex_lower(random_bytes(8)), std::nullopt};
  // Written at once so that the next start finds the same id.
  save_device_record(sync_folder, fresh);
  return fresh;
}

void save_device_record(const std::filesystem::path& sync_folder, const Device& device) {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["id"] = device.id;
  record["last_account"] = device.last_account ? nlohmann::ordered_json(*device.last_account) : nullptr;
  // Not reported: the controller keeps the record in memory and writes it again after the next round.
  (void)write_owner_only(sync_folder / "device.json", write_json_compact(record));
}

std::optional<State> load_sync_state(const std::filesystem::path& sync_folder, std::string_view account_key) {
  auto text = read_file(state_path(sync_folder, account_key), kMaxStateBytes, LinkPolicy::Refuse);
  // A missing or damaged state is no error: the round then takes every base as empty.
  if (!text) return std::nullopt;
  auto state = parse_sync_state(*text);
  if (!state) return std::nullopt;
  return std::move(*state);
}

void save_sync_state(const std::filesystem::path& sync_folder, std::string_view account_key,
                     const State& state) {
  // Not reported: without the file the next round merges against an older base, which loses nothing.
  (void)write_owner_only(state_path(sync_folder, account_key), serialize_sync_state(state));
}

std::optional<KeystoreEntry> open_sync_key_entry(std::string_view account_key) {
  return open_keystore_entry("sync-key-" + std::string(account_key));
}

std::optional<SecretKey> load_sync_key(const std::filesystem::path& sync_folder,
                                       std::string_view account_key) {
  const std::optional<KeystoreEntry> entry = open_sync_key_entry(account_key);
  if (entry) {
    // What the keyring holds decides, even when it is no key: a stale file must not outvote it.
    if (auto text = entry->read()) {
      auto key = decode_stored_sync_key(*text);
      // Wiped by hand because a std::string doesn't clear its buffer when it is released.
      OPENSSL_cleanse(text->data(), text->size());
      return key;
    }
  }
  const std::filesystem::path path = key_path(sync_folder, account_key);
  auto text = read_file(path, kMaxSmallFileBytes, LinkPolicy::Refuse);
  if (!text) return std::nullopt;
  auto key = decode_stored_sync_key(*text);
  OPENSSL_cleanse(text->data(), text->size());
  // A key kept in a file while no keyring answered moves into the keyring once one does.
  if (key && entry) {
    std::string stored = encode_base64url(key->span());
    // The file goes only after the keyring has accepted the key, so a failed move still leaves a
    // copy. A failed removal can be ignored because the keyring entry is read first from then on.
    if (entry->set(stored)) {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
    OPENSSL_cleanse(stored.data(), stored.size());
  }
  return key;
}

bool store_sync_key(const std::filesystem::path& sync_folder, std::string_view account_key,
                    const SecretKey& key) {
  std::string text = encode_base64url(key.span());
  bool stored = false;
  // The file is written when there is no keyring or when it refuses the key. After a successful
  // set an older file is removed, so that two copies can't disagree.
  if (auto entry = open_sync_key_entry(account_key); entry && entry->set(text)) {
    std::error_code ignored;
    std::filesystem::remove(key_path(sync_folder, account_key), ignored);
    stored = true;
  } else {
    stored = write_owner_only(key_path(sync_folder, account_key), text);
  }
  OPENSSL_cleanse(text.data(), text.size());
  return stored;
}

std::string make_device_label(const EnvLookup& env, const std::filesystem::path& hostname_file) {
  const auto host = machine_name(env, hostname_file, BlankMachineName::IsTheName);
  // A name of "desk" gives "desk (Linux)"; a missing name and an empty one both give the fallback.
  return host && !host->empty() ? fmt::format("{} (Linux)", *host) : std::string("Velmorin on Linux");
}

std::string make_device_label() {
  return make_device_label([](const char* variable) { return std::getenv(variable); }, "/etc/hostname");
}

}  // namespace velmorin
