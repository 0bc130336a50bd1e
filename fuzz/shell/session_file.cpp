// tabs.json as found on disk. Whatever reads as a session must write back and
// read again as the same record, and never nest windows past the limit.

#include "shell/session/session_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::size_t nesting(const velmorin::SavedTabs& record) {
  std::size_t deepest = 0;
  for (const auto& window : record.more) deepest = std::max(deepest, 1 + nesting(window));
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmorin;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto record = deserialize_saved_tabs(text);
  if (!record) return 0;
  if (nesting(*record) > kMaxSavedTabsNesting) std::abort();
  const auto again = deserialize_saved_tabs(serialize_saved_tabs_pretty(*record));
  if (!again || *again != *record) std::abort();
  std::string compact;
  serialize_saved_tabs(*record, compact);
  const auto from_compact = deserialize_saved_tabs(compact);
  if (!from_compact || *from_compact != *record) std::abort();
  return 0;
}
