/*
 * Turns failures of the password manager bridge into LockwenError values and those values into
 * sentences for the person. System errors and refusals from the agent enter through separate
 * functions, and both end in the same variant, which describe_lockwen_error puts into words.
 */
#include "passwords/lockwen_error.h"

#include <cerrno>
#include <cstring>

namespace velmorin {

std::string describe_lockwen_error(const LockwenError& error) {
  using namespace lockwen_error;
  // One overload per alternative and no catch-all, so adding a case to LockwenError stops the
  // build until it has a sentence.
  struct Describe {
    std::string operator()(const NotRunning&) const {
      return "Lockwen is not running. Start it, then try again.";
    }
    std::string operator()(const NotPaired&) const {
      return "Velmorin is not paired with Lockwen. Connect it in Settings.";
    }
    std::string operator()(const NotBrowser&) const {
      return "Lockwen knows Velmorin, but not as a browser. Remove Velmorin in Lockwen, then connect again.";
    }
    std::string operator()(const Locked&) const { return "Lockwen is locked. Unlock it to fill."; }
    std::string operator()(const Message& m) const { return m.text; }
    std::string operator()(const Unreachable& u) const { return "Lockwen could not be reached: " + u.text; }
  };
  return std::visit(Describe{}, error);
}

LockwenError lockwen_error_from_io(int errno_value) {
  if (errno_value == ENOENT || errno_value == ECONNREFUSED) return lockwen_error::NotRunning{};
  return lockwen_error::Unreachable{std::strerror(errno_value)};
}

// The locked flag outranks the text. After that only the beginning of the text is compared, so the
// agent's wording may vary after these prefixes; text that matches neither is passed on whole.
LockwenError lockwen_error_from_refusal(std::string_view reply_text, bool locked) {
  if (locked) return lockwen_error::Locked{};
  if (reply_text.starts_with("This client is not paired")) return lockwen_error::NotPaired{};
  if (reply_text.starts_with("Only a browser paired")) return lockwen_error::NotBrowser{};
  return lockwen_error::Message{std::string(reply_text)};
}

}  // namespace velmorin
