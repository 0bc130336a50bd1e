#pragma once
// The chrome page's messages as records: the text a page posted, read once,
// strictly, with no shell state at hand (so it can be fuzzed on its own).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velmorin {

namespace chrome_message {
struct Ready {};        // the chrome page has loaded
struct WindowMessage {  // win:<rest>, for the window frame
  std::string rest;
};
struct Navigate {  // nav:<text>, typed into the address bar
  std::string text;
};
struct SelectTab {  // tab-select:<id>
  std::uint32_t tab = 0;
};
struct Dropped {  // dropped:<address>, a link or file dropped on the chrome
  std::string address;
};
struct SiteInfo {  // site-info:<left edge>, the identity chip was clicked
  std::string position;
};
}  // namespace chrome_message

using ChromeMessage =
    std::variant<chrome_message::Ready, chrome_message::WindowMessage, chrome_message::Navigate,
                 chrome_message::SelectTab, chrome_message::Dropped, chrome_message::SiteInfo>;

// None for text outside the vocabulary or an argument that does not parse.
// Prefixes and whole texts match byte for byte; nothing is trimmed.
// TODO(chrome messages): the toolbar, tab, find, menu and window messages.
std::optional<ChromeMessage> parse_chrome_message(std::string_view text);

}  // namespace velmorin
