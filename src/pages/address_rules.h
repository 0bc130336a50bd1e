#pragma once
// Small rules on addresses: what typed text means, the canonical about:
// addresses, and the title and icon a tab shows for an address.

#include <optional>
#include <string>
#include <string_view>

namespace velmorin {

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

}  // namespace velmorin
