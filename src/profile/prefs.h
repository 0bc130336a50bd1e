#pragma once
// The settings record and its file, prefs.json in the profile folder.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmorin {

// Eighteen settings, in the order of the file. The initialisers are the
// defaults; `default_prefs` is the one way to get them.
struct Prefs {
  bool warn_on_close = true;
  bool restore_session = true;
  bool qev_first = true;
  bool qev_history = false;
  bool web_search = false;
  std::string search_engine = "duckduckgo";
  std::string search_custom;
  std::string theme = "dark";
  bool https_only = true;
  bool block_trackers = true;
  bool block_ads = true;
  bool tracker_list_updates = true;
  bool block_third_party_cookies = true;
  bool reject_cookie_banners = true;
  bool strip_tracking_params = true;
  bool clear_on_exit = false;
  bool clear_history_on_exit = true;
  bool clear_site_data_on_exit = true;

  friend bool operator==(const Prefs&, const Prefs&) = default;
};

Prefs default_prefs();

// prefs.json from the profile folder; the defaults when it is missing or cannot
// be read whole. Reports nothing and leaves the file alone.
Prefs load_prefs();
// Writes prefs.json (atomically, creating the profile folder); failures are ignored.
void save_prefs(const Prefs& prefs);

// Applies a change from the settings page or from sync. False, with the record
// untouched, for an unknown key or a value the key does not accept.
bool set_pref(Prefs& prefs, std::string_view key, std::string_view value);

// true for exactly "true", false for exactly "false", none for anything else.
std::optional<bool> parse_bool_text(std::string_view text);

// The record as a generic JSON object (members ordered by key).
nlohmann::json prefs_to_json_value(const Prefs& prefs);

// The record read from JSON text under the strict record rules; absent keys
// take their defaults, unknown members are skipped.
Result<Prefs> deserialize_prefs(std::string_view text);
// The file's text: pretty JSON, the eighteen keys in declared order.
std::string serialize_prefs(const Prefs& prefs);

}  // namespace velmorin
