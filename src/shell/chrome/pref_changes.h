#pragma once
// A setting changed from the settings page: checked, saved, and put into effect.

#include <string_view>

namespace velmorin {

struct ShellState;

// Sets the key to the value when both are valid (nothing happens otherwise),
// saves prefs.json and carries out what the key changes: the theme of every
// window, the request filter of every tab and the block lists, HTTPS-only
// mode, the list updates. Other keys take effect where they are next read.
void apply_pref_change(ShellState& state, std::string_view key, std::string_view value);

}  // namespace velmorin
