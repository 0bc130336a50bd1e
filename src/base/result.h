#pragma once
// Failures are values: every operation that can fail returns Result<T>.
// An Error carries a message, the context texts added on the way up, and its
// kind: for HTTP transport, status with code or undecodable body; for signed
// answers, whether the answer or the program's own key was at fault.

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
  Unverified,    // the answer arrived but its signature did not prove it genuine
  Unconfigured,  // the program lacks a setting it was built or started without (a key)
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

// A value or the error that kept it from being made. Marked [[nodiscard]] so
// that dropping an error is never silent: call ignore_error() to say so.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result() = default;
  // From the plain form, as the monadic operations of std::expected give it.
  Result(std::expected<T, Error> plain) : std::expected<T, Error>(std::move(plain)) {}
};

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
inline Status ok() {
  return {};
}

// Drops a result on purpose; the caller says why next to the call.
template <class T>
void ignore_error(const Result<T>&) {}

namespace detail {
template <class T>
T take_value(Result<T>&& result) {
  return std::move(*result);
}
inline void take_value(Result<void>&&) {}
}  // namespace detail

}  // namespace velmorin

// Unwraps a Result, or returns its error from the enclosing function (which
// returns a Result or a Status): `auto text = VELMORIN_TRY(read_file(path));`.
#define VELMORIN_TRY(expr)                                                                      \
  __extension__({                                                                               \
    auto velmorin_try_result_ = (expr);                                                         \
    if (!velmorin_try_result_) return std::unexpected(std::move(velmorin_try_result_).error()); \
    ::velmorin::detail::take_value(std::move(velmorin_try_result_));                            \
  })

// The same, with a context text added to the error on its way up.
#define VELMORIN_TRY_CONTEXT(expr, context)                                                \
  __extension__({                                                                          \
    auto velmorin_try_result_ = (expr);                                                    \
    if (!velmorin_try_result_)                                                             \
      return ::velmorin::with_context(std::move(velmorin_try_result_).error(), (context)); \
    ::velmorin::detail::take_value(std::move(velmorin_try_result_));                       \
  })
