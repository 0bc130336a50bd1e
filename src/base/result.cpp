/*
 * Builds the error values that failing operations return, and their one-line text.
 */
#include "base/result.h"

namespace velmorin {

std::string Error::display() const {
  std::string out;
  // Callers append context on the way up, so contexts "a", "b" and message "m" give "b: a: m".
  for (auto it = context.rbegin(); it != context.rend(); ++it) {
    out += *it;
    out += ": ";
  }
  out += message;
  return out;
}

std::unexpected<Error> fail(std::string message, ErrorKind kind) {
  return std::unexpected<Error>(Error{std::move(message), {}, kind, 0});
}

std::unexpected<Error> fail_status(int status, std::string message) {
  return std::unexpected<Error>(Error{std::move(message), {}, ErrorKind::Status, status});
}

}  // namespace velmorin
