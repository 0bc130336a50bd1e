/*
 * Keeps a settings record in step with its JSON file and with single changes given as text. One
 * table ties each key to its struct member, and reading, writing and key lookup all walk it, so a
 * setting missing there is neither stored nor changeable. Loading falls back to the defaults as a
 * whole, whereas a single change is checked before it is assigned and leaves the record alone when
 * refused.
 */
#include "profile/prefs.h"

#include <array>
#include <variant>

#include "base/files.h"
#include "base/json.h"
#include "base/unicode.h"
#include "profile/profile_dir.h"
#include "profile/search.h"

namespace velmorin {
namespace {

using PrefMember = std::variant<bool Prefs::*, std::string Prefs::*>;

struct PrefKey {
  std::string_view name;
  PrefMember member;
};

// The one key table: the file's order, the reader's positional order, the writer's order.
const std::array<PrefKey, 18> kPrefKeys = {{
    {"warn_on_close", &Prefs::warn_on_close},
    {"restore_session", &Prefs::restore_session},
    {"qev_first", &Prefs::qev_first},
    {"qev_history", &Prefs::qev_history},
    {"web_search", &Prefs::web_search},
    {"search_engine", &Prefs::search_engine},
    {"search_custom", &Prefs::search_custom},
    {"theme", &Prefs::theme},
    {"https_only", &Prefs::https_only},
    {"block_trackers", &Prefs::block_trackers},
    {"block_ads", &Prefs::block_ads},
    {"tracker_list_updates", &Prefs::tracker_list_updates},
    {"block_third_party_cookies", &Prefs::block_third_party_cookies},
    {"reject_cookie_banners", &Prefs::reject_cookie_banners},
    {"strip_tracking_params", &Prefs::strip_tracking_params},
    {"clear_on_exit", &Prefs::clear_on_exit},
    {"clear_history_on_exit", &Prefs::clear_history_on_exit},
    {"clear_site_data_on_exit", &Prefs::clear_site_data_on_exit},
}};

constexpr std::string_view kPrefsFile = "prefs.json";
// The record has a dozen short fields; anything near this is not ours.
constexpr std::size_t kPrefsMaxBytes = 1 << 20;

const PrefKey* find_key(std::string_view name) {
  for (const auto& key : kPrefKeys)
    if (key.name == name) return &key;
  return nullptr;
}

bool is_theme(std::string_view value) {
  return value == "dark" || value == "light" || value == "system";
}

// Fills a JSON object with the record's members in table order.
template <class Json>
Json to_json(const Prefs& prefs) {
  Json out = Json::object();
  for (const auto& key : kPrefKeys) {
    // The generic visitor is instantiated once for bool members and once for string members, so
    // one line stores either type.
    std::visit([&](auto member) { out[std::string(key.name)] = prefs.*member; }, key.member);
  }
  return out;
}

}  // namespace

Prefs default_prefs() {
  return Prefs{};
}

std::optional<bool> parse_bool_text(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

Result<Prefs> deserialize_prefs(std::string_view text) {
  Prefs prefs = default_prefs();
  std::vector<JsonField> fields;
  fields.reserve(kPrefKeys.size());
  // Each field writes straight into prefs, which already holds the defaults, so an absent key
  // simply keeps its value. No field is marked required.
  for (const auto& key : kPrefKeys) {
    fields.push_back(
        {key.name, std::visit([&](auto member) { return json_take(prefs.*member); }, key.member)});
  }
  VELMORIN_TRY_CONTEXT(parse_json_record(text, fields), "reading settings");
  return prefs;
}

std::string serialize_prefs(const Prefs& prefs) {
  return write_json_pretty(to_json<JsonValue>(prefs));
}

nlohmann::json prefs_to_json_value(const Prefs& prefs) {
  return to_json<JsonMap>(prefs);
}

Prefs load_prefs() {
  auto text = read_profile_file(kPrefsFile, kPrefsMaxBytes);
  if (!text || !is_valid_utf8(*text)) return default_prefs();
  auto prefs = deserialize_prefs(*text);
  // One failed field discards the rest too: settings from the file are taken together or not at
  // all.
  return prefs ? *prefs : default_prefs();
}

void save_prefs(const Prefs& prefs) {
  if (!ensure_profile_dir()) return;
  // Written through a temporary file, so that a crash or a full disk cannot
  // leave a truncated file that would read as the defaults.
  (void)write_file_atomically(profile_file(kPrefsFile), serialize_prefs(prefs));
}

bool set_pref(Prefs& prefs, std::string_view key, std::string_view value) {
  const PrefKey* found = find_key(key);
  if (!found) return false;
  // The member's type chooses the rule: bool settings take exactly "true" or "false", so "1" or
  // "True" is refused.
  if (auto flag = std::get_if<bool Prefs::*>(&found->member)) {
    auto parsed = parse_bool_text(value);
    if (!parsed) return false;
    prefs.** flag = *parsed;
    return true;
  }
  if (key == "theme") {
    if (!is_theme(value)) return false;
    prefs.theme = value;
  } else if (key == "search_engine") {
    // "custom" is accepted without looking at search_custom, so the two keys can be set in either
    // order.
    if (value != "custom" && !is_search_engine_id(value)) return false;
    prefs.search_engine = value;
  } else {
    // Reached for search_custom alone, the one string key left in the table; another string
    // setting needs its own branch above, or its value would land here.
    prefs.search_custom = trim_unicode_whitespace(value);
  }
  return true;
}

}  // namespace velmorin
