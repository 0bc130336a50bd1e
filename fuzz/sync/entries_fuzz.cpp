// An opened collection from the cloud profile, or a sync state file: whatever
// reads writes back to text that reads to the same thing (a collection under
// the current schema, whichever schema it was read with).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sync/entry_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmorin;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto plain = parse_plain(text)) {
    auto again = parse_plain(serialize_plain(*plain));
    if (!again || again->schema != kPlainSchemaVersion || again->entries != plain->entries) std::abort();
    EntryMap merged = merge_entry_maps(plain->entries, again->entries);
    if (merged != plain->entries) std::abort();
  }
  if (auto state = parse_sync_state(text)) {
    auto again = parse_sync_state(serialize_sync_state(*state));
    if (!again || !(*again == *state)) std::abort();
  }
  return 0;
}
