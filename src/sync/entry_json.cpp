/*
 * Turns entries, collections and sync state into JSON text and back. The writers append to one
 * string piece by piece, with entries in key order. The readers parse strictly, then match members
 * against a field table whose takers fill the result; an error gains the names of the field, entry
 * and collection it came from on its way out.
 */
#include "sync/entry_json.h"

#include <fmt/format.h>

#include "base/json.h"

namespace velmorin {
namespace {

// Item keys and collection names are JSON strings like any other.
void append_json_string(std::string_view text, std::string& out) {
  out += write_json_compact(JsonMap(text));
}

// A deletion by device x at time 5 is written {"t":5,"d":"x"}. The compact text of a value is JSON
// already, so it goes in without escaping.
void append_entry(const Entry& entry, std::string& out) {
  out += '{';
  if (entry.v) {
    out += "\"v\":";
    out += entry.v->compact_text();
    out += ',';
  }
  out += "\"t\":";
  out += std::to_string(entry.t);
  out += ",\"d\":";
  append_json_string(entry.d, out);
  out += '}';
}

void append_entry_map(const EntryMap& map, std::string& out) {
  out += '{';
  bool first = true;
  for (const auto& [key, entry] : map) {
    if (!first) out += ',';
    first = false;
    append_json_string(key, out);
    out += ':';
    append_entry(entry, out);
  }
  out += '}';
}

Result<EntryMap> read_entry_map(const JsonValue& value) {
  if (!value.is_object()) return json_type_error(value, "an object of entries");
  EntryMap map;
  for (const auto& [key, member] : value.get_ref<const JsonValue::object_t&>()) {
    auto entry = VELMORIN_TRY_CONTEXT(read_sync_entry(member), fmt::format("entry `{}`", key));
    // A repeated key fails the whole read, so neither of the two entries is silently dropped.
    if (!map.emplace(key, std::move(entry)).second) return fail(fmt::format("duplicate entry `{}`", key));
  }
  return map;
}

JsonTaker take_entry_map(EntryMap& out) {
  // The taker keeps a reference, so its target must live until read_json_record has run.
  return [&out](const JsonValue& value) -> Status {
    out = VELMORIN_TRY(read_entry_map(value));
    return ok();
  };
}

JsonTaker take_bases(std::map<std::string, EntryMap, std::less<>>& out) {
  return [&out](const JsonValue& value) -> Status {
    if (!value.is_object()) return json_type_error(value, "an object of collections");
    // Filled apart and moved over at the end, so a failure partway leaves the target as it was.
    std::map<std::string, EntryMap, std::less<>> bases;
    for (const auto& [name, member] : value.get_ref<const JsonValue::object_t&>()) {
      auto map = VELMORIN_TRY_CONTEXT(read_entry_map(member), fmt::format("collection `{}`", name));
      if (!bases.emplace(name, std::move(map)).second)
        return fail(fmt::format("duplicate collection `{}`", name));
    }
    out = std::move(bases);
    return ok();
  };
}

}  // namespace

std::string serialize_sync_entry(const Entry& entry) {
  std::string out;
  append_entry(entry, out);
  return out;
}

// The schema number is part of the literal below, so raising kPlainSchemaVersion means changing it
// here too.
std::string serialize_plain(const Plain& plain) {
  // Always the current schema: a collection read with an older number is written back upgraded.
  std::string out = "{\"schema\":1,\"entries\":";
  append_entry_map(plain.entries, out);
  out += '}';
  return out;
}

std::string serialize_sync_state(const State& state) {
  std::string out = "{\"bases\":{";
  bool first = true;
  for (const auto& [name, map] : state.bases) {
    if (!first) out += ',';
    first = false;
    append_json_string(name, out);
    out += ':';
    append_entry_map(map, out);
  }
  out += "},\"last_sync\":" + std::to_string(state.last_sync) + '}';
  return out;
}

Result<Entry> read_sync_entry(const JsonValue& value) {
  // Taken as raw JSON first: a missing member leaves this null, the same as a written null, so one
  // test below covers both.
  JsonValue v;
  Entry entry;
  const JsonField fields[] = {
      {"v", json_take(v), false},
      {"t", json_take(entry.t), true},
      {"d", json_take(entry.d), true},
  };
  VELMORIN_TRY(read_json_record(value, fields));
  if (!v.is_null()) entry.v = VELMORIN_TRY_CONTEXT(read_sync_value(v), "field `v`");
  return entry;
}

Result<Plain> parse_plain(std::string_view text) {
  auto value = VELMORIN_TRY(parse_json_strict(text));
  // A missing entries member leaves the map empty; a missing schema is an error, even though Plain
  // has a default for it.
  Plain plain;
  const JsonField fields[] = {
      {"schema", json_take(plain.schema), true},
      {"entries", take_entry_map(plain.entries), false},
  };
  VELMORIN_TRY(read_json_record(value, fields));
  return plain;
}

Result<State> parse_sync_state(std::string_view text) {
  auto value = VELMORIN_TRY(parse_json_strict(text));
  // Both members are optional, so {} reads as a state with no bases and a last_sync of 0.
  State state;
  const JsonField fields[] = {
      {"bases", take_bases(state.bases), false},
      {"last_sync", json_take(state.last_sync), false},
  };
  VELMORIN_TRY(read_json_record(value, fields));
  return state;
}

}  // namespace velmorin
