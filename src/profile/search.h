#pragma once
// Search addresses for text typed into the address bar.

#include <span>
#include <string>
#include <string_view>

namespace velmorin {

struct Prefs;

struct SearchEngine {
  std::string_view id;      // the value stored in `search_engine`
  std::string_view label;   // shown on the settings page
  std::string_view prefix;  // the address up to and including "?q="
};

// The built-in engines, in the order the settings page shows them. The first
// one is the fallback for every engine id that is not in the table.
std::span<const SearchEngine> search_engines();
bool is_search_engine_id(std::string_view id);

// The search address for the query under the chosen engine or the user's own
// template ("custom" with an http(s) template holding "%s").
std::string build_search_url(const Prefs& prefs, std::string_view query);

// Form encoding: letters, digits and - . _ ~ stay, a blank becomes "+", every
// other byte "%XX" in upper-case hex.
std::string encode_query_component(std::string_view text);

}  // namespace velmorin
