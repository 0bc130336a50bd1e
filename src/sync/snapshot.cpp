/*
 * Collects this device's settings, defaults, bookmarks and open tabs into one value that a sync
 * round can use away from the live stores. Settings and bookmarks are both reduced to maps of sync
 * values, and a failed read ends the build instead of leaving a map empty. The fingerprint
 * flattens the same data to text, so a later snapshot can be compared without keeping the older
 * one.
 */
#include "sync/snapshot.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <system_error>

#include "sync/sync_files.h"

namespace velmorin {
namespace {

constexpr std::uint64_t kMsPerDay = 86400000;

Result<ValueMap> settings_values(const Prefs& prefs) {
  nlohmann::json value = prefs_to_json_value(prefs);
  if (!value.is_object()) return fail("the settings could not be read for the cloud profile");
  ValueMap out;
  for (auto& [name, member] : value.items()) out.emplace(name, SyncValue(member));
  return out;
}

std::uint64_t file_time_ms(const std::filesystem::path& path) {
  // With an error_code, a missing file is reported through ec instead of an exception, and 0 then
  // stands for an unknown time.
  std::error_code ec;
  auto written = std::filesystem::last_write_time(path, ec);
  if (ec) return 0;
  auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : std::uint64_t(ms);
}

// Each map as {"key": value, ...} in key order; JSON quoting keeps keys and values apart.
void render_map(const ValueMap& map, std::string& out) {
  out += '{';
  for (const auto& [key, value] : map) {
    // Invalid UTF-8 in a key is replaced, since the default handler would throw.
    out += nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += ':';
    out += value.compact_text();
    out += ',';
  }
  out += '}';
}

}  // namespace

std::uint64_t sync_now_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  return ms < 0 ? 0 : std::uint64_t(ms);
}

std::pair<std::string, SyncValue> make_bookmark_sync_value(const DatedBookmark& bookmark) {
  nlohmann::json value = nlohmann::json::object();
  // A negative creation time is stored as 0.
  value["added"] = bookmark.created_at < 0 ? std::int64_t{0} : bookmark.created_at;
  value["title"] = bookmark.title;
  return {bookmark.url, SyncValue(std::move(value))};
}

Result<ValueMap> read_bookmark_sync_values(const Storage& storage) {
  auto rows = VELMORIN_TRY(list_dated_bookmarks(storage));
  ValueMap out;
  for (const DatedBookmark& row : rows) out.insert(make_bookmark_sync_value(row));
  return out;
}

Result<SyncSnapshot> build_sync_snapshot(const Prefs& prefs, const Storage& storage,
                                         const std::vector<std::vector<std::string>>& windows,
                                         const std::filesystem::path& prefs_file, std::uint64_t now_ms) {
  SyncSnapshot snapshot;
  snapshot.settings_time = file_time_ms(prefs_file);
  snapshot.settings = VELMORIN_TRY(settings_values(prefs));
  snapshot.defaults = VELMORIN_TRY(settings_values(default_prefs()));
  auto bookmarks = read_bookmark_sync_values(storage);
  if (!bookmarks)
    return with_context(std::move(bookmarks).error(), "reading the bookmarks for the cloud profile");
  snapshot.bookmarks = std::move(*bookmarks);
  nlohmann::json tabs = nlohmann::json::object();
  // Whole days since 1970: 172800001 ms gives 2. The number changes the tabs value, and so the
  // fingerprint, when the day turns, even if no window changed.
  tabs["day"] = now_ms / kMsPerDay;
  tabs["name"] = make_device_label();
  tabs["windows"] = windows;
  snapshot.tabs = SyncValue(std::move(tabs));
  return snapshot;
}

// Leaves out defaults and settings_time, so a settings file rewritten with the same content gives
// the same fingerprint.
std::string sync_fingerprint(const SyncSnapshot& snapshot) {
  std::string out;
  render_map(snapshot.settings, out);
  out += '|';
  render_map(snapshot.bookmarks, out);
  out += '|';
  if (snapshot.tabs) out += snapshot.tabs->compact_text();
  return out;
}

}  // namespace velmorin
