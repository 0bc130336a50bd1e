#pragma once
// What cloud-profile sync keeps on this device between runs, in the "sync"
// folder of the profile: the device record (device.json), one state file and
// one key file per account, each named by the account key. Every file is
// replaced whole through a temporary file and a rename; the key and state
// files are readable by the owner only.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

// The account's key from its key file; none when missing or not a stored key text.
std::optional<SecretKey> load_sync_key(const std::filesystem::path& sync_folder,
                                       std::string_view account_key);
// True when the key is on disk (0600) under its account key.
bool store_sync_key(const std::filesystem::path& sync_folder, std::string_view account_key,
                    const SecretKey& key);

// "<host> (Linux)", or "Velmorin on Linux" without a host name.
std::string make_device_label();

}  // namespace velmorin
