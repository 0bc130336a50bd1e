#pragma once
// The stored session: two entries in the credential store (the refresh token
// alone, and the whole record), or session.json (0600) in the profile folder
// when no store is there. VELMORIN_NO_KEYSTORE switches the store off.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "account/account_state.h"
#include "base/result.h"
#include "platform/credential_store.h"

namespace velmorin {

struct Stored {
  std::string account;  // the issuer's kind word
  std::string issuer;   // the issuer's OAuth base address; empty in an earlier build's record
  std::string refresh_token;
  friend bool operator==(const Stored&, const Stored&) = default;
};

Result<Stored> read_stored_record(std::string_view text);
std::string write_stored_compact(const Stored& record);
std::string write_stored_pretty(const Stored& record);
// The development provider's record for a bare refresh token of an earlier build.
Stored legacy_session_record(std::string refresh_token);

// The store the entries live in, installed once at start-up (tests install a fake).
void install_credential_store(std::shared_ptr<CredentialStore> store);

// One entry of the browser's service in the credential store.
class KeystoreEntry {
 public:
  KeystoreEntry(std::shared_ptr<CredentialStore> store, std::string user)
      : store_(std::move(store)), user_(std::move(user)) {}
  Result<std::string> read() const { return store_->read(user_); }
  Status set(const std::string& secret) const { return store_->write(user_, secret); }
  Status remove() const { return store_->remove(user_); }

 private:
  std::shared_ptr<CredentialStore> store_;
  std::string user_;
};

// None when VELMORIN_NO_KEYSTORE is set (to anything) or no store is installed.
std::optional<KeystoreEntry> open_keystore_entry(const std::string& user);

SessionStorage save_session(const Stored& record);
std::optional<std::pair<Stored, SessionStorage>> load_session();
void delete_session();

// Bumped by every sign-in store and every sign-out: a refresh that started
// before a change may not write its session after it.
std::uint64_t session_generation();
// Saves only when the generation is still `expected`; none when it moved on.
std::optional<SessionStorage> save_session_if_current(const Stored& record, std::uint64_t expected);
// A save that starts a new generation (a sign-in stores a new session).
SessionStorage save_new_session(const Stored& record);

}  // namespace velmorin
