#pragma once
// What the bridge needs of the system's credential store: the secret text
// of a named entry, read, written and deleted. The shell passes its store in
// (or none, when the store is switched off or missing, and the pairing then
// lives in a profile file).

#include <string_view>

#include "base/result.h"
#include "passwords/secret.h"

namespace velmorin {

// Called from the pairing, suggestion and fill threads as well as the UI
// thread: an implementation must be safe to use from several threads.
class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // The entry's secret text; an error when there is none or it cannot be read.
  virtual Result<SecretString> read_secret(std::string_view name) = 0;
  virtual Status write_secret(std::string_view name, std::string_view secret) = 0;
  virtual Status delete_secret(std::string_view name) = 0;
};

}  // namespace velmorin
