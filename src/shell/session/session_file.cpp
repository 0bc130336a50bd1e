/*
 * Turns the record of saved windows into JSON text and back, and moves that text to and from
 * tabs.json. Both written forms come from to_json, so they differ in layout only. Reading runs the
 * other way: a strict parse under depth and size limits, then read_saved_tabs, which meets the
 * further windows through take_more and so calls itself. load_session_file adds the start-up rule
 * that a failed read yields an empty record and moves the file aside.
 */
#include "shell/session/session_file.h"

#include <system_error>

#include "base/files.h"
#include "base/json.h"
#include "base/trace.h"
#include "base/url_user_info.h"

namespace velmorin {

namespace {

// Far above any real session; a larger file is not one this program wrote.
constexpr std::size_t kMaxSessionFileBytes = std::size_t{16} << 20;

// Urls pass through without_user_info in the compact form too, so whatever it drops reaches
// neither the file nor the text that is compared to detect a change.
JsonValue to_json(const SavedTabs& record) {
  JsonValue more = JsonValue::array();
  for (const SavedTabs& window : record.more) more.push_back(to_json(window));
  JsonValue value = JsonValue::object();
  JsonValue urls = JsonValue::array();
  for (const std::string& url : record.urls) urls.push_back(without_user_info(url));
  value["urls"] = std::move(urls);
  value["active"] = record.active;
  value["more"] = std::move(more);
  value["pinned"] = record.pinned;
  return value;
}

// Declared ahead because take_more and read_saved_tabs call each other.
Status read_saved_tabs(const JsonValue& value, SavedTabs& out, std::size_t nesting);

// The returned taker keeps a reference to `out`, so it must be used while that record lives;
// read_saved_tabs uses it within the same call.
JsonTaker take_more(std::vector<SavedTabs>& out, std::size_t nesting) {
  return [&out, nesting](const JsonValue& value) -> Status {
    if (!value.is_array()) return json_type_error(value, "a sequence");
    // The outermost record has nesting 0, so records at 0 to 3 may hold windows and one at 4 may
    // not. An empty list passes at any depth, since to_json writes `more` in every record.
    if (!value.empty() && nesting >= kMaxSavedTabsNesting) return fail("further windows nest too deeply");
    for (const JsonValue& element : value) {
      SavedTabs window;
      VELMORIN_TRY(read_saved_tabs(element, window, nesting + 1));
      out.push_back(std::move(window));
    }
    return ok();
  };
}

Status read_saved_tabs(const JsonValue& value, SavedTabs& out, std::size_t nesting) {
  // The order matters: the positional array form is matched against this list, so moving an entry
  // changes how such arrays are read.
  const JsonField fields[] = {
      {"urls", json_take(out.urls)},
      {"active", json_take(out.active)},
      {"more", take_more(out.more, nesting)},
      {"pinned", json_take(out.pinned)},
  };
  return read_json_record(value, fields, RecordForm::ObjectOrArray);
}

}  // namespace

void serialize_saved_tabs(const SavedTabs& record, std::string& out) {
  out += write_json_compact(to_json(record));
}

std::string serialize_saved_tabs_pretty(const SavedTabs& record) {
  return write_json_pretty(to_json(record));
}

Result<SavedTabs> deserialize_saved_tabs(std::string_view text) {
  // Each level of windows is an object inside a list: two JSON levels, and
  // one more for the urls list inside the deepest record.
  const JsonLimits limits{.max_depth = 2 * (kMaxSavedTabsNesting + 1) + 1, .max_bytes = kMaxSessionFileBytes};
  // The depth limit comes to 2 * (4 + 1) + 1 = 11.
  const JsonValue value = VELMORIN_TRY(parse_json_strict(text, limits));
  SavedTabs record;
  VELMORIN_TRY(read_saved_tabs(value, record, 0));
  return record;
}

std::filesystem::path session_file_path(const std::filesystem::path& profile_dir) {
  return profile_dir / "tabs.json";
}

std::filesystem::path broken_session_file_path(const std::filesystem::path& profile_dir) {
  return profile_dir / "tabs.json.broken";
}

Status save_session_file(const std::filesystem::path& profile_dir, const SavedTabs& record) {
  (void)create_dirs(profile_dir, 0700);  // the write reports the failure that matters
  return write_file_atomically(session_file_path(profile_dir), serialize_saved_tabs_pretty(record), 0600);
}

Result<SavedTabs> read_session_file(const std::filesystem::path& profile_dir) {
  const std::string text =
      VELMORIN_TRY(read_file(session_file_path(profile_dir), kMaxSessionFileBytes, LinkPolicy::Refuse));
  return deserialize_saved_tabs(text);
}

SavedTabs load_session_file(const std::filesystem::path& profile_dir) {
  const std::filesystem::path path = session_file_path(profile_dir);
  std::error_code error;
  // symlink_status does not follow links, so a dangling link counts as present and goes on to the
  // read. If the status itself cannot be had, the result is the empty record and nothing is
  // renamed.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return {};
  auto record = read_session_file(profile_dir);
  if (record) return std::move(*record);
  trace_warning("velmorin_shell", "tabs.json: " + record.error().display() + "; kept as tabs.json.broken");
  // The error code overload keeps a failed rename from throwing; start-up goes on with the empty
  // record either way.
  std::filesystem::rename(path, broken_session_file_path(profile_dir), error);
  return {};
}

}  // namespace velmorin
