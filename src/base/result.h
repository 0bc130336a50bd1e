#pragma once
// Failures are values: every operation that can fail returns Result<T>.
// An Error carries a message, the context texts added on the way up, and for
// HTTP its kind (transport, status with code, undecodable body).

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace velmorin {

enum class ErrorKind {
  Other,
  Transport,  // the request never got an answer (connect, TLS, time limit)
  Status,     // the peer answered with an unsuccessful HTTP status
  Decode,     // the answer arrived but could not be read
};

struct Error {
  std::string message;
  // Context added by callers, innermost first ("fetching https://...").
  std::vector<std::string> context;
  ErrorKind kind = ErrorKind::Other;
  int status = 0;  // the HTTP status when kind == Status

  // The message alone, as one-line summaries show it.
  const std::string& summary() const { return message; }
  // The whole chain as pages show it: the outermost context first, then each
  // underlying cause after ": ", ending with the innermost message.
  std::string display() const;
};

template <class T>
using Result = std::expected<T, Error>;

// The error as an unexpected value, ready to return.
std::unexpected<Error> fail(std::string message, ErrorKind kind = ErrorKind::Other);
std::unexpected<Error> fail_status(int status, std::string message);

// Adds a context text to an error that passes through.
inline std::unexpected<Error> with_context(Error error, std::string context) {
  error.context.push_back(std::move(context));
  return std::unexpected<Error>(std::move(error));
}

// Shorthand for a Result that carries no value.
using Status = Result<void>;
inline Status ok() { return {}; }

}  // namespace velmorin
