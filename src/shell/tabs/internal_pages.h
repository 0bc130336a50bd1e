#pragma once
// What the shell needs of internal pages and navigation, until that subsystem
// is built. The back/forward list and the small address rules are complete;
// the page renderers are placeholders that say which capability replaces them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorin {

struct ShellState;

// A tab's own back/forward list. Kinds: 0 answers page, 1 web page, 2 internal
// page, 3 text that is not an address.
enum NavEntryKind : std::uint32_t { NavAnswers = 0, NavWeb = 1, NavInternal = 2, NavNotAnAddress = 3 };

struct NavEntry {
  std::uint32_t kind = NavWeb;
  std::string text;
  friend bool operator==(const NavEntry&, const NavEntry&) = default;
};

struct NavHistory {
  std::vector<NavEntry> entries;
  std::size_t index = 0;   // the current entry; 0 when empty
  bool skip_next = false;  // swallow the next push (back/forward reloads an entry)
};

// Adds an entry after the current one, dropping the forward entries; a repeat
// of the current entry adds nothing, and a pending skip only clears the flag.
void push_nav_entry(NavHistory& history, std::uint32_t kind, std::string_view text);

// The canonical about: address of a text (trimmed, any letter case), or none.
std::optional<std::string> canonical_about_url(std::string_view text);

// What typed text means. TODO(address classification): answers sites, bare
// hosts, questions, names and searches are told apart by the pages subsystem;
// this stand-in knows about: pages, addresses with a scheme and dotted host names.
struct AddressInput {
  enum Kind { Empty, About, Url, Other } kind = Empty;
  std::string text;  // the canonical about: address, the address to load, or the text
};
AddressInput classify_address_input(std::string_view text, bool qev_first);

// The title of a tab that has none of its own: a fixed one for internal pages,
// the host for web addresses, the target for qev:// addresses, the file name
// for file: addresses.
std::string tab_title_for_url(std::string_view url);

// "https://" + host + "/favicon.ico" for http, https and qev:// addresses
// whose host has a dot; empty otherwise.
std::string favicon_url_for(std::string_view url);

// Why a load failed; each kind has its own heading.
enum class LoadErrorKind : std::uint32_t {
  NotFound = 0,
  TimedOut = 1,
  Refused = 2,
  BadCertificate = 3,
  Other = 4
};

// Shows an internal page in a tab of the current window: the tab takes a fresh
// serial, loses its page title and answers state, records the address in its
// history, and the chrome follows. TODO(about pages): every page shows a
// plain placeholder until the renderers exist.
void show_about_page(ShellState& state, std::uint32_t tab_id, const std::string& about_url);

// TODO(not-an-address page): a plain placeholder page offering nothing yet.
void show_not_an_address_page(ShellState& state, std::uint32_t tab_id, const std::string& text);

}  // namespace velmorin

namespace velmorin {

// TODO(error pages): a plain page naming the address and what went wrong.
std::string render_load_error_page(std::string_view url, LoadErrorKind kind);

}  // namespace velmorin
