/*
 * Turns the text a page posted into a typed record, or into none, without touching any shell
 * state. The chrome parser tries the prefixes that carry an argument first and compares whole
 * words last, while the console panel has a smaller parser of its own that shares the key and
 * window records. Once a prefix matches, its branch settles the result: a bad argument gives none
 * or a documented fallback and is never tried as another message. Free text is copied into
 * strings, so a record does not depend on the posted buffer.
 */
#include "shell/chrome/chrome_message.h"

#include <array>
#include <utility>

#include "shell/chrome/message_parsing.h"

namespace velmorin {

namespace {

// "x,y" in logical pixels; none unless both halves are finite numbers.
std::optional<Point> parse_position(std::string_view text) {
  const auto halves = split_at_delimiter(text, ',');
  if (!halves) return std::nullopt;
  const auto x = parse_message_coordinate(halves->first);
  const auto y = parse_message_coordinate(halves->second);
  if (!x || !y) return std::nullopt;
  return Point{*x, *y};
}

// "x,y,width,height" in logical pixels; none unless four finite numbers
// with a size above zero.
std::optional<Rect> parse_area(std::string_view text) {
  std::array<double, 4> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const bool last = i + 1 == numbers.size();
    const auto parts = split_at_delimiter(text, ',');
    // The first three numbers need a comma after them and the fourth must have none. "10,20,30,40"
    // leaves "40" for the last round; "10,20,30" fails in the third round, and "10,20,30,40,50"
    // fails in the last, where "40,50" still holds a comma.
    if (last == parts.has_value()) return std::nullopt;
    const auto number = parse_message_coordinate(last ? text : parts->first);
    if (!number) return std::nullopt;
    numbers[i] = *number;
    if (!last) text = parts->second;
  }
  // Only the size is checked: x and y may be negative, but "10,20,0,40" gives none.
  if (numbers[2] <= 0 || numbers[3] <= 0) return std::nullopt;
  return Rect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

std::optional<ChromeMessage> parse_whole_message(std::string_view text) {
  using namespace chrome_message;
  // Built on the first call and kept; each match returns a copy. The array's size is part of its
  // type, so a new entry needs the 12 raised.
  static const std::array<std::pair<std::string_view, ChromeMessage>, 12> whole = {{
      {"ready", Ready{}},
      {"address-focused", AddressFocused{}},
      {"reload", Reload{}},
      {"tab-new", NewTab{}},
      {"account", Account{}},
      {"back", GoBackForward{-1}},
      {"forward", GoBackForward{+1}},
      {"bookmark", ToggleBookmark{}},
      {"find-next", FindAgain{true}},
      {"find-prev", FindAgain{false}},
      {"find-close", FindClose{}},
      {"zoom-reset", ZoomReset{}},
  }};
  for (const auto& [name, message] : whole)
    if (text == name) return message;
  return std::nullopt;
}

// A message that carries one id (a tab's, or a drawing's token); none unless
// the id parses.
template <typename Message>
std::optional<ChromeMessage> with_id(std::string_view text) {
  // Message needs the id as its first field, since the braces fill it by position.
  if (auto id = parse_message_id(text)) return Message{*id};
  return std::nullopt;
}

// The text after `prefix` when the text begins with it.
std::optional<std::string_view> after_prefix(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  return text.substr(prefix.size());
}

}  // namespace

std::optional<ChromeMessage> parse_chrome_message(std::string_view text) {
  using namespace chrome_message;
  // No prefix below is a prefix of another, so their order decides nothing.
  if (auto rest = after_prefix(text, "win:")) return WindowMessage{std::string(*rest)};
  if (auto rest = after_prefix(text, "nav:")) return Navigate{std::string(*rest)};
  if (auto rest = after_prefix(text, "tab-menu:")) {
    const auto parts = split_at_delimiter(*rest, ':');
    // The colon after the id is required even without a position: "tab-menu:7:" opens the menu of
    // tab 7 with no position, while "tab-menu:7" gives none.
    if (!parts) return std::nullopt;
    const auto id = parse_message_id(parts->first);
    if (!id) return std::nullopt;
    // A position that does not parse is not an error here; the record just carries none. A bad id,
    // by contrast, rejects the message.
    return TabMenu{*id, parse_position(parts->second)};
  }
  if (auto rest = after_prefix(text, "tab-mute:")) return with_id<MuteTab>(*rest);
  if (auto rest = after_prefix(text, "dropped:")) return Dropped{std::string(*rest)};
  if (auto rest = after_prefix(text, "site-info:")) return SiteInfo{parse_message_id(*rest).value_or(120)};
  if (auto rest = after_prefix(text, "popups-menu:")) return PopupsMenu{parse_position(*rest)};
  if (auto rest = after_prefix(text, "suggest:")) return Suggest{std::string(*rest)};
  if (auto rest = after_prefix(text, "find:")) return Find{std::string(*rest)};
  if (auto rest = after_prefix(text, "key:")) {
    // Keeps the rule that a Key record has a name, so whoever runs the command need not check for
    // an empty one.
    if (rest->empty()) return std::nullopt;
    return Key{std::string(*rest)};
  }
  if (auto rest = after_prefix(text, "tab-select:")) return with_id<SelectTab>(*rest);
  if (auto rest = after_prefix(text, "tab-close:")) return with_id<CloseTab>(*rest);
  if (auto rest = after_prefix(text, "tab-move:")) {
    const auto parts = split_at_delimiter(*rest, ':');
    if (!parts) return std::nullopt;
    const auto id = parse_message_id(parts->first);
    const auto index = parse_message_index(parts->second);
    // Both halves must parse: "tab-move:7:2" is tab 7 to index 2. Whether that index fits the tab
    // strip is not checked here, as the parser knows no tabs.
    if (!id || !index) return std::nullopt;
    return MoveTab{*id, *index};
  }
  if (auto rest = after_prefix(text, "menu:")) return AppMenu{parse_position(*rest)};
  if (auto rest = after_prefix(text, "drawn:")) return with_id<Drawn>(*rest);
  if (auto rest = after_prefix(text, "shown:")) return with_id<Shown>(*rest);
  if (auto rest = after_prefix(text, "new-tab-area:")) {
    const auto area = parse_area(*rest);
    // Empty text is a valid message that the button is not drawn, and yields a record without an
    // area. Malformed text yields no record at all, so it cannot be mistaken for a hidden button.
    if (!area && !rest->empty()) return std::nullopt;
    return NewTabArea{area};
  }
  return parse_whole_message(text);
}

std::optional<ConsolePanelMessage> parse_console_panel_message(std::string_view text) {
  // The code is taken whole, so colons and line breaks in it survive and an empty entry is still a
  // record.
  if (auto rest = after_prefix(text, "shell-eval:")) return console_message::Evaluate{std::string(*rest)};
  if (text == "ready") return console_message::Ready{};
  if (auto rest = after_prefix(text, "key:")) {
    if (rest->empty()) return std::nullopt;
    return chrome_message::Key{std::string(*rest)};
  }
  if (auto rest = after_prefix(text, "win:")) return chrome_message::WindowMessage{std::string(*rest)};
  return std::nullopt;
}

}  // namespace velmorin
