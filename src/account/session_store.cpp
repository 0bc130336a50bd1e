/*
 * Keeps the signed-in session across restarts, preferring two credential-store entries and falling
 * back to a file in the profile folder. A load may rewrite what it finds through the same path as
 * a save, which moves an older or file-held session to the preferred place. A generation counter,
 * changed by new sign-ins and by deletion, tells a slow refresh that the session changed under it.
 * session_mutex covers the counter and the stored data; store_mutex covers the installed store
 * pointer and is taken second, inside open_keystore_entry.
 */
#include "account/session_store.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "account/identity_config.h"
#include "base/files.h"
#include "base/json.h"
#include "profile/profile_dir.h"

namespace velmorin {
namespace {

constexpr std::string_view kSessionFile = "session.json";
const std::string kTokenEntry = "arko-refresh-token";
const std::string kRecordEntry = "arko-session-iam";

std::mutex store_mutex;
std::shared_ptr<CredentialStore> installed_store;
// Guards the generation and makes check-then-save one step.
std::mutex session_mutex;
std::uint64_t generation = 0;

// The caller must hold session_mutex. The && chain writes the record first and touches the token
// entry only if that worked; one failure sends the whole record to the file instead.
SessionStorage save_unlocked(const Stored& record) {
  auto token_entry = open_keystore_entry(kTokenEntry);
  auto record_entry = open_keystore_entry(kRecordEntry);
  if (token_entry && record_entry && record_entry->set(write_stored_compact(record)) &&
      token_entry->set(record.refresh_token)) {
    // The file holds the refresh token as plain JSON, so it is removed once the credential store
    // has both entries.
    std::error_code ignored;
    std::filesystem::remove(profile_file(kSessionFile), ignored);
    return SessionStorage::CredentialStore;
  }
  if (auto dir = ensure_profile_dir())
    ignore_error(write_file_atomically(*dir / kSessionFile, write_stored_pretty(record), 0600));
  return SessionStorage::File;
}

}  // namespace

Result<Stored> read_stored_record(std::string_view text) {
  Stored record;
  const std::array fields{JsonField{"account", json_take(record.account)},
                          JsonField{"issuer", json_take(record.issuer)},
                          JsonField{"refresh_token", json_take(record.refresh_token), true}};
  if (auto read = parse_json_record(text, fields, RecordForm::ObjectOnly, JsonLimits{16, 256 * 1024}); !read)
    return std::unexpected(read.error());
  return record;
}

static JsonValue stored_json(const Stored& record) {
  JsonValue value = JsonValue::object();
  value["account"] = record.account;
  value["issuer"] = record.issuer;
  value["refresh_token"] = record.refresh_token;
  return value;
}

std::string write_stored_compact(const Stored& record) {
  return write_json_compact(stored_json(record));
}

std::string write_stored_pretty(const Stored& record) {
  return write_json_pretty(stored_json(record));
}

// The address has the form that stored_issuer in tokens.cpp compares with; if the two drift apart,
// these sessions can no longer be refreshed.
Stored legacy_session_record(std::string refresh_token) {
  return Stored{"sandbox", "https://" + identity_settings().dev_provider_host + "/oauth",
                std::move(refresh_token)};
}

void install_credential_store(std::shared_ptr<CredentialStore> store) {
  std::lock_guard lock(store_mutex);
  installed_store = std::move(store);
}

std::optional<KeystoreEntry> open_keystore_entry(const std::string& user) {
  if (std::getenv("VELMORIN_NO_KEYSTORE")) return std::nullopt;
  std::lock_guard lock(store_mutex);
  if (!installed_store) return std::nullopt;
  return KeystoreEntry(installed_store, user);
}

SessionStorage save_session(const Stored& record) {
  std::lock_guard lock(session_mutex);
  return save_unlocked(record);
}

std::optional<SessionStorage> save_session_if_current(const Stored& record, std::uint64_t expected) {
  std::lock_guard lock(session_mutex);
  // If a refresh noted generation 4 and a sign-out has since made it 5, this returns none and
  // leaves the stored data untouched.
  if (generation != expected) return std::nullopt;
  return save_unlocked(record);
}

SessionStorage save_new_session(const Stored& record) {
  std::lock_guard lock(session_mutex);
  ++generation;
  return save_unlocked(record);
}

std::uint64_t session_generation() {
  std::lock_guard lock(session_mutex);
  return generation;
}

std::optional<std::pair<Stored, SessionStorage>> load_session() {
  std::lock_guard lock(session_mutex);
  if (auto token_entry = open_keystore_entry(kTokenEntry)) {
    auto token = token_entry->read();
    if (token && !token->empty()) {
      if (auto record_entry = open_keystore_entry(kRecordEntry)) {
        if (auto text = record_entry->read()) {
          auto record = read_stored_record(*text);
          // The record is believed if its token equals the token entry and it names an issuer;
          // otherwise the bare token is taken for an earlier build's.
          if (record && record->refresh_token == *token && !record->issuer.empty())
            return std::pair{*record, SessionStorage::CredentialStore};
        }
      }
      Stored legacy = legacy_session_record(*token);
      // save_session would block here: this thread already holds session_mutex, and a std::mutex
      // can't be locked twice.
      SessionStorage where = save_unlocked(legacy);
      return std::pair{legacy, where};
    }
  }
  auto text = read_profile_file(kSessionFile, 256 * 1024);
  if (!text) return std::nullopt;
  auto record = read_stored_record(*text);
  if (!record || record->refresh_token.empty()) return std::nullopt;
  if (record->issuer.empty()) *record = legacy_session_record(record->refresh_token);
  SessionStorage where = save_unlocked(*record);
  return std::pair{*record, where};
}

// Clears both entries and the file, since load_session would bring the session back from a
// leftover token entry or file.
void delete_session() {
  std::lock_guard lock(session_mutex);
  ++generation;
  if (auto entry = open_keystore_entry(kTokenEntry)) ignore_error(entry->remove());
  if (auto entry = open_keystore_entry(kRecordEntry)) ignore_error(entry->remove());
  std::error_code ignored;
  std::filesystem::remove(profile_file(kSessionFile), ignored);
}

}  // namespace velmorin
