#include "shell/chrome/address_suggestions.h"

#include "pages/address_completion.h"
#include "shell/core/shell_state.h"
#include "storage/storage.h"

namespace velmorin {

namespace {

template <class Rows>
std::optional<std::string> first_completion(std::string_view typed, const Result<Rows>& rows) {
  // A source the store cannot read counts as empty.
  if (!rows) return std::nullopt;
  for (const auto& row : *rows)
    if (auto completion = complete_from_address(typed, row.url)) return completion;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> suggest_for_address(ShellState& state, const std::string& text) {
  const auto typed = text_to_complete(text);
  if (!typed) return std::nullopt;
  if (auto completion = first_completion(*typed, list_bookmarks(state.storage))) return completion;
  // Bookmarks win; the visits are read only when no bookmark completes.
  return first_completion(*typed, list_recent_visits(state.storage, kSuggestedVisits));
}

}  // namespace velmorin
