#pragma once
// What cloud-profile sync keeps on this device between runs: in the "sync"
// folder of the profile the device record (device.json) and one state file
// per account, and each account's key in the keyring (or a key file there),
// each named by the account key. Every file is replaced whole through a
// temporary file and a rename; the key and state files are readable by the
// owner only.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "account/session_store.h"
#include "base/env_settings.h"
#include "profile/device_record.h"
#include "sync/entry_json.h"
#include "sync/secret.h"

namespace velmorin {

std::filesystem::path resolve_sync_folder();

// 16 lower-case hex digits of SHA-256(base without trailing "/", "\n", id).
std::string hash_sync_account(std::string_view issuer_base_url, std::string_view account_id);

// Reads device.json, or makes (and writes) a fresh record when it is missing,
// unreadable or has an empty id.
Device load_or_create_device_record(const std::filesystem::path& sync_folder);
// Failures are not reported: the next completed round writes the record again.
void save_device_record(const std::filesystem::path& sync_folder, const Device& device);

std::optional<State> load_sync_state(const std::filesystem::path& sync_folder, std::string_view account_key);
void save_sync_state(const std::filesystem::path& sync_folder, std::string_view account_key,
                     const State& state);

// The account's key lives in the keyring, as the entry "sync-key-" + account
// key; the key file (0600) stands in only where no keyring answers or
// VELMORIN_NO_KEYSTORE is set. None while VELMORIN_NO_KEYSTORE is set or no
// keyring is installed.
std::optional<KeystoreEntry> open_sync_key_entry(std::string_view account_key);

// The account's key: the keyring entry's when it can be read (no key when it
// holds no stored key text), else the key file's, which then moves into the
// keyring when one answers. None when neither holds a key.
std::optional<SecretKey> load_sync_key(const std::filesystem::path& sync_folder,
                                       std::string_view account_key);
// True when the key is stored: in the keyring (and any key file removed), or
// else in the key file.
bool store_sync_key(const std::filesystem::path& sync_folder, std::string_view account_key,
                    const SecretKey& key);

// "<machine name> (Linux)", or "Velmorin on Linux" without one. The first
// source that is set names the machine, so a blank COMPUTERNAME gives the
// fallback even when HOSTNAME holds a name.
std::string make_device_label(const EnvLookup& env, const std::filesystem::path& hostname_file);
// From the process environment and /etc/hostname.
std::string make_device_label();

}  // namespace velmorin
