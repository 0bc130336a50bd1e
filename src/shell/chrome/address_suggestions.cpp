#include "shell/chrome/address_suggestions.h"

#include "pages/address_completion.h"
#include "shell/core/shell_state.h"
#include "storage/storage.h"

namespace velmorin {

std::optional<std::string> suggest_for_address(ShellState& state, const std::string& text) {
  const auto typed = text_to_complete(text);
  if (!typed) return std::nullopt;
  std::optional<std::string> completion;
  const auto take = [&](std::string_view url) {
    completion = complete_from_address(*typed, url);
    return completion.has_value();
  };
  // A source the store cannot read counts as empty; bookmarks win, so the
  // visits are read only when no bookmark completes.
  (void)scan_bookmark_urls(state.storage, take);
  if (!completion) (void)scan_recent_visit_urls(state.storage, kSuggestedVisits, take);
  return completion;
}

}  // namespace velmorin
