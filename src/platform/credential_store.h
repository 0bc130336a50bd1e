#pragma once
// A store of secret texts under (service, user name), such as the desktop's
// Secret Service. Callers that find no store keep their secrets in profile
// files instead.

#include <string>

#include "base/result.h"

namespace velmorin {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // Fails also when no secret is stored for the user name.
  virtual Result<std::string> read(const std::string& user) = 0;
  // Creates or replaces the secret.
  virtual Status write(const std::string& user, const std::string& secret) = 0;
  // Removing a secret that does not exist succeeds.
  virtual Status remove(const std::string& user) = 0;
};

}  // namespace velmorin
