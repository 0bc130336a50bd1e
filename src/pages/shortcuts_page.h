#pragma once
// about:shortcuts: the browser's keyboard shortcuts as one two-column table.

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace velmorin {

// One row: what the shortcut does and up to three key combinations, each its
// key names separated by single blanks ("Ctrl Shift T"; unused ones empty).
// `range` joins the first two combinations with " … " (Ctrl + 1 … Ctrl + 8).
struct ShortcutRow {
  std::string_view label;
  std::array<std::string_view, 3> combinations;
  bool range = false;
};

std::span<const ShortcutRow> shortcut_rows();

// The keys of a row as key caps: keys joined by " + ", combinations by " · ".
std::string render_shortcut_keys(const ShortcutRow& row);

// The whole document; static, with no page data and no messages.
std::string render_shortcuts_page();

}  // namespace velmorin
