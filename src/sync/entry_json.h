#pragma once
// JSON forms of synced entries, of a collection's opened content (`Plain`) and
// of an account's sync state (`State`), all written compactly.

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "base/result.h"
#include "sync/entries.h"

namespace velmorin {

// The collection format this program writes; a reader takes 0 and 1 and
// leaves a larger one to the caller to report.
inline constexpr std::uint32_t kPlainSchemaVersion = 1;

struct Plain {
  std::uint32_t schema = kPlainSchemaVersion;
  EntryMap entries;
  bool operator==(const Plain&) const = default;
};

struct State {
  std::map<std::string, EntryMap, std::less<>> bases;  // collection name -> entries after the last round
  std::uint64_t last_sync = 0;                         // start time of that round
  bool operator==(const State&) const = default;
};

// {"v":..,"t":..,"d":..}; a deletion has no "v".
std::string serialize_sync_entry(const Entry& entry);
// {"schema":1,"entries":{..}}
std::string serialize_plain(const Plain& plain);
// {"bases":{..},"last_sync":..}
std::string serialize_sync_state(const State& state);

// "v" missing or null is a deletion; "t" and "d" are required; a member twice fails.
Result<Entry> read_sync_entry(const nlohmann::ordered_json& value);
Result<Plain> parse_plain(std::string_view text);
Result<State> parse_sync_state(std::string_view text);

}  // namespace velmorin
