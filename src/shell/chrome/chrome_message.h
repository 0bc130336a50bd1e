#pragma once
// The chrome page's and the console panel's messages as records: the text a
// page posted, read once, strictly, with no shell state at hand (so it can be
// fuzzed on its own).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/geometry.h"

namespace velmorin {

namespace chrome_message {
struct Ready {  // the chrome page has loaded
  friend bool operator==(const Ready&, const Ready&) = default;
};
struct WindowMessage {  // win:<rest>, for the window frame
  std::string rest;
  friend bool operator==(const WindowMessage&, const WindowMessage&) = default;
};
struct Navigate {  // nav:<text>, typed into the address bar
  std::string text;
  friend bool operator==(const Navigate&, const Navigate&) = default;
};
struct TabMenu {  // tab-menu:<id>:<x>,<y>; no position: at the pointer
  std::uint32_t tab = 0;
  std::optional<Point> position;
  friend bool operator==(const TabMenu&, const TabMenu&) = default;
};
struct MuteTab {  // tab-mute:<id>
  std::uint32_t tab = 0;
  friend bool operator==(const MuteTab&, const MuteTab&) = default;
};
struct Dropped {  // dropped:<address>, a link or file dropped on the chrome
  std::string address;
  friend bool operator==(const Dropped&, const Dropped&) = default;
};
struct SiteInfo {  // site-info:<left>; 120 when the left edge does not parse
  std::uint32_t left = 120;
  friend bool operator==(const SiteInfo&, const SiteInfo&) = default;
};
struct PopupsMenu {  // popups-menu:<x>,<y>; no position: at the pointer
  std::optional<Point> position;
  friend bool operator==(const PopupsMenu&, const PopupsMenu&) = default;
};
struct Suggest {  // suggest:<text>, what the address bar holds while typing
  std::string text;
  friend bool operator==(const Suggest&, const Suggest&) = default;
};
struct Find {  // find:<text>, a new query of the find bar
  std::string text;
  friend bool operator==(const Find&, const Find&) = default;
};
struct Key {  // key:<name>, a command; never empty
  std::string name;
  friend bool operator==(const Key&, const Key&) = default;
};
struct SelectTab {  // tab-select:<id>
  std::uint32_t tab = 0;
  friend bool operator==(const SelectTab&, const SelectTab&) = default;
};
struct CloseTab {  // tab-close:<id>
  std::uint32_t tab = 0;
  friend bool operator==(const CloseTab&, const CloseTab&) = default;
};
struct MoveTab {  // tab-move:<id>:<index>
  std::uint32_t tab = 0;
  std::size_t index = 0;
  friend bool operator==(const MoveTab&, const MoveTab&) = default;
};
struct AppMenu {  // menu:<x>,<y>; no position: at the pointer
  std::optional<Point> position;
  friend bool operator==(const AppMenu&, const AppMenu&) = default;
};
struct Reload {
  friend bool operator==(const Reload&, const Reload&) = default;
};
struct NewTab {  // tab-new
  friend bool operator==(const NewTab&, const NewTab&) = default;
};
struct Account {
  friend bool operator==(const Account&, const Account&) = default;
};
struct GoBackForward {  // back (−1) and forward (+1)
  int delta = 0;
  friend bool operator==(const GoBackForward&, const GoBackForward&) = default;
};
struct ToggleBookmark {
  friend bool operator==(const ToggleBookmark&, const ToggleBookmark&) = default;
};
struct FindAgain {  // find-next and find-prev
  bool forward = true;
  friend bool operator==(const FindAgain&, const FindAgain&) = default;
};
struct FindClose {
  friend bool operator==(const FindClose&, const FindClose&) = default;
};
struct ZoomReset {
  friend bool operator==(const ZoomReset&, const ZoomReset&) = default;
};
struct Drawn {  // drawn:<n>, the chrome has drawn what came before its __afterDraw(n)
  std::uint32_t token = 0;
  friend bool operator==(const Drawn&, const Drawn&) = default;
};
struct Shown {  // shown:<n>, the window has put that drawing on the screen (or waited long enough)
  std::uint32_t token = 0;
  friend bool operator==(const Shown&, const Shown&) = default;
};
// address-focused: the address field has the keyboard focus that a new
// window's first keys wait for (or they waited long enough).
struct AddressFocused {
  friend bool operator==(const AddressFocused&, const AddressFocused&) = default;
};
// new-tab-area:<x>,<y>,<width>,<height> where the new-tab button is drawn, in
// the chrome page's pixels; new-tab-area: when it is not drawn.
struct NewTabArea {
  std::optional<Rect> area;
  friend bool operator==(const NewTabArea&, const NewTabArea&) = default;
};
}  // namespace chrome_message

using ChromeMessage =
    std::variant<chrome_message::Ready, chrome_message::WindowMessage, chrome_message::Navigate,
                 chrome_message::TabMenu, chrome_message::MuteTab, chrome_message::Dropped,
                 chrome_message::SiteInfo, chrome_message::PopupsMenu, chrome_message::Suggest,
                 chrome_message::Find, chrome_message::Key, chrome_message::SelectTab,
                 chrome_message::CloseTab, chrome_message::MoveTab, chrome_message::AppMenu,
                 chrome_message::Reload, chrome_message::NewTab, chrome_message::Account,
                 chrome_message::GoBackForward, chrome_message::ToggleBookmark, chrome_message::FindAgain,
                 chrome_message::FindClose, chrome_message::ZoomReset, chrome_message::Drawn,
                 chrome_message::Shown, chrome_message::NewTabArea, chrome_message::AddressFocused>;

// None for text outside the vocabulary or an argument that does not parse.
// Prefixes and whole texts match byte for byte; nothing is trimmed.
std::optional<ChromeMessage> parse_chrome_message(std::string_view text);

namespace console_message {
struct Evaluate {  // shell-eval:<code>, typed into the console
  std::string code;
  friend bool operator==(const Evaluate&, const Evaluate&) = default;
};
struct Ready {  // ready: the panel's page can take entries
  friend bool operator==(const Ready&, const Ready&) = default;
};
}  // namespace console_message

// The console panel sends code to run, commands (its close button is
// key:devconsole) and the window messages of its resize edge.
using ConsolePanelMessage =
    std::variant<console_message::Evaluate, console_message::Ready, chrome_message::Key,
                 chrome_message::WindowMessage>;

std::optional<ConsolePanelMessage> parse_console_panel_message(std::string_view text);

}  // namespace velmorin
