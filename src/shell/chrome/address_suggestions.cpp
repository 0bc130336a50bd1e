#include "shell/chrome/address_suggestions.h"

namespace velmorin {

std::optional<std::string> suggest_for_address(ShellState&, const std::string&) {
  return std::nullopt;
}

}  // namespace velmorin
