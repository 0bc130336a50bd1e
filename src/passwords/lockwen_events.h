#pragma once
// What the password manager's worker threads report to the browser.
// TODO(password manager): the suggestion list, the fill request and the fill
// data of the agent protocol.

#include <string>
#include <variant>
#include <vector>

namespace velmorin {

struct LockwenSuggestionsResult {
  std::variant<std::vector<std::string>, std::string> result;  // sign-ins, or the error
};
struct LockwenFillResult {
  std::variant<std::monostate, std::string> result;  // the fill data, or the error
};
struct LockwenPairedResult {
  std::variant<bool, std::string> result;  // stored in a file, or the error
};

}  // namespace velmorin
