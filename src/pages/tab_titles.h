#pragma once
// What the tab strip shows for an address when the page says nothing itself:
// a title and an icon address.

#include <optional>
#include <string>
#include <string_view>

namespace velmorin {

// The title for an address: the target of a qev:// address, the host and port
// of an http(s) address, the file name of a file: address, a fixed title for
// the internal pages and data: addresses, else the address itself.
std::string tab_title_for_url(std::string_view url);

// "https://" + host + "/favicon.ico" for an http, https or qev:// address
// whose host has a dot; none otherwise.
std::optional<std::string> favicon_url_for(std::string_view url);

}  // namespace velmorin
