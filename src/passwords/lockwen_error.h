#pragma once
// The password manager bridge's error, with the sentence the person sees for each case.

#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace velmorin {

namespace lockwen_error {
struct NotRunning {
  bool operator==(const NotRunning&) const = default;
};
struct NotPaired {
  bool operator==(const NotPaired&) const = default;
};
struct NotBrowser {
  bool operator==(const NotBrowser&) const = default;
};
struct Locked {
  bool operator==(const Locked&) const = default;
};
// The agent's own words, shown unchanged.
struct Message {
  std::string text;
  bool operator==(const Message&) const = default;
};
// Shown after "Lockwen could not be reached: ".
struct Unreachable {
  std::string text;
  bool operator==(const Unreachable&) const = default;
};
}  // namespace lockwen_error

using LockwenError =
    std::variant<lockwen_error::NotRunning, lockwen_error::NotPaired, lockwen_error::NotBrowser,
                 lockwen_error::Locked, lockwen_error::Message, lockwen_error::Unreachable>;

template <class T>
using LockwenResult = std::expected<T, LockwenError>;

inline std::unexpected<LockwenError> lockwen_unreachable(std::string text) {
  return std::unexpected<LockwenError>(lockwen_error::Unreachable{std::move(text)});
}

std::string describe_lockwen_error(const LockwenError& error);

// A system error from connecting, reading or writing: a missing socket or a
// refused connection means the agent is not running; anything else is
// unreachable with the system's own words.
LockwenError lockwen_error_from_io(int errno_value);

// The error for a reply whose "ok" is false. `locked` is the operation's own
// test of the reply (pairing passes false).
LockwenError lockwen_error_from_refusal(std::string_view reply_text, bool locked);

}  // namespace velmorin
