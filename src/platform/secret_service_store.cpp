/*
 * Keeps credentials in the desktop's keyring through libsecret's synchronous calls, which block
 * the calling thread until the service answers. The opening function first checks that a Secret
 * Service can be reached and creates a store only then. A store holds nothing but its service
 * name; that name and the user given to each call together identify an item. Failures come back as
 * failed results.
 */
#include "platform/secret_service_store.h"

#include <libsecret/secret.h>

#include "platform/glib_error.h"

namespace velmorin {
namespace {

// Secrets are found by the two attributes; the schema name keeps them apart
// from other programs' items.
const SecretSchema* credential_schema() {
  // Static, because callers receive a pointer to it; the entry with the null name ends the
  // attribute list.
  static const SecretSchema schema = {"org.velmorin.Credential",
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

class SecretServiceStore final : public CredentialStore {
 public:
  explicit SecretServiceStore(std::string service) : service_(std::move(service)) {}

  Result<std::string> read(const std::string& user) override {
    GError* error = nullptr;
    // The attributes are variadic name and value pairs closed by nullptr, and their names must
    // match the schema's.
    gchar* secret = secret_password_lookup_sync(credential_schema(), nullptr, &error, "service",
                                                service_.c_str(), "user", user.c_str(), nullptr);
    // A null secret can mean a failure or no match, so the error is tested first.
    if (error) return fail(take_gerror_message(error, "reading the system keyring"));
    if (!secret) return fail("no secret stored for " + user);
    std::string value = secret;
    secret_password_free(secret);  // wipes the copy libsecret handed out
    return value;
  }

  Status write(const std::string& user, const std::string& secret) override {
    GError* error = nullptr;
    const std::string label = service_ + ": " + user;
    // Storing again under the same service and user replaces the earlier secret. The label is for
    // display in keyring programs; lookups do not use it.
    const gboolean stored = secret_password_store_sync(
        credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
        "service", service_.c_str(), "user", user.c_str(), nullptr);
    if (!stored) return fail(take_gerror_message(error, "writing to the system keyring"));
    return ok();
  }

  Status remove(const std::string& user) override {
    GError* error = nullptr;
    // The return value is ignored because it is also false when nothing matched; only an error
    // counts, so removing an unknown user succeeds.
    secret_password_clear_sync(credential_schema(), nullptr, &error, "service", service_.c_str(), "user",
                               user.c_str(), nullptr);
    if (error) return fail(take_gerror_message(error, "removing from the system keyring"));
    return ok();
  }

 private:
  std::string service_;
};

}  // namespace

std::unique_ptr<CredentialStore> open_secret_service_store(const std::string& service) {
  GError* error = nullptr;
  // Connecting tells whether a Secret Service answers at all; without one the
  // callers fall back to their profile files.
  SecretService* connection = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!connection) {
    if (error) g_error_free(error);
    return nullptr;
  }
  // Gives up just this reference: the store keeps no connection, as the password calls find the
  // service by themselves.
  g_object_unref(connection);
  return std::make_unique<SecretServiceStore>(service);
}

}  // namespace velmorin
