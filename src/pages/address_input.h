#pragma once
// What the text typed into the address bar means. Pure text rules: nothing is
// looked up, opened or loaded here, and no input makes them fail.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velmorin {

namespace nav_input {

// Nothing typed (or white space only, or "qev://" with nothing behind it).
struct Empty {
  friend bool operator==(const Empty&, const Empty&) = default;
};
// An internal page: one of the canonical about: addresses.
struct About {
  std::string url;
  friend bool operator==(const About&, const About&) = default;
};
// A qev:// address: the text after "qev://", its case kept, trailing "/" removed.
struct QevAddress {
  std::string target;
  friend bool operator==(const QevAddress&, const QevAddress&) = default;
};
// An address to load in the tab's webview.
struct Url {
  std::string url;
  friend bool operator==(const Url&, const Url&) = default;
};
// An address without a scheme that is not local, to be tried as an answers site first.
struct BareHost {
  std::string host;
  friend bool operator==(const BareHost&, const BareHost&) = default;
};
// "@site question": a question for a named answers site (site lower-cased).
struct Ask {
  std::string site;
  std::string question;
  friend bool operator==(const Ask&, const Ask&) = default;
};
// A bare answers name, lower-cased.
struct QevName {
  std::string name;
  friend bool operator==(const QevName&, const QevName&) = default;
};
// Anything else, trimmed and otherwise as typed.
struct Text {
  std::string text;
  friend bool operator==(const Text&, const Text&) = default;
};

}  // namespace nav_input

using NavInput = std::variant<nav_input::Empty, nav_input::About, nav_input::QevAddress, nav_input::Url,
                              nav_input::BareHost, nav_input::Ask, nav_input::QevName, nav_input::Text>;

// Classifies address-bar text. `qev_first` is the setting of that name: with
// it off, address-like text loads at once instead of becoming a BareHost.
NavInput classify_address_input(std::string_view text, bool qev_first);

// The canonical about: address the text names (trimmed, A-Z compared as a-z),
// or none. The result views a constant that lives as long as the program.
std::optional<std::string_view> canonical_about_url(std::string_view text);

// Whether trimmed, non-empty text without a scheme is a host name or address
// (with an optional port and path), so that a scheme may be put in front of it.
bool looks_like_address(std::string_view text);

// Whether the host part (before the first ":" or "/") is "localhost" or a
// dotted IPv4 address; such addresses get "http://" rather than "https://".
bool is_localhost_or_ipv4(std::string_view text);

// Whether the text is a valid answers name: 1 to 63 bytes of ASCII letters,
// digits and "-", not starting or ending with "-", with at least one letter.
bool is_qev_name_label(std::string_view text);

}  // namespace velmorin
