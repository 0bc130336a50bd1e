#include "shell/chrome/window_key_shortcuts.h"

#include <string_view>

#include "base/ascii.h"

namespace velmorin {
namespace {

struct ModifiedKey {
  std::string_view key;
  std::string_view name;
  std::string_view with_shift;  // empty: Shift changes nothing
};

constexpr ModifiedKey kModifiedKeys[] = {
    {"t", "newtab", "reopentab"},
    {"n", "newwindow", "privatewindow"},
    {"w", "closetab", ""},
    {"l", "focusurl", ""},
    {"r", "reload", ""},
    {"f", "find", ""},
    {"d", "bookmark", ""},
    {"j", "downloads", ""},
    {"h", "history", ""},
    {",", "settings", ""},
    {"/", "shortcuts", ""},
    {"?", "shortcuts", ""},
    {"q", "quit", ""},
    {"=", "zoomin", ""},
    {"+", "zoomin", ""},
    {"-", "zoomout", ""},
    {"_", "zoomout", ""},
    {"0", "zoomreset", ""},
};

std::optional<std::string> with_ctrl(const WindowKeyPressed& press, std::string_view key) {
  if (key == "p") return press.shift ? std::nullopt : std::optional<std::string>("print");
  if (key.size() == 1 && key[0] >= '1' && key[0] <= '9') return "tab" + std::string(key);
  // The bridge gives a shell page's own question field the focus instead;
  // no document without the bridge has one.
  if (key == "k") return "ask";
  for (const ModifiedKey& row : kModifiedKeys)
    if (row.key == key)
      return std::string(press.shift && !row.with_shift.empty() ? row.with_shift : row.name);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> shortcut_of_window_key(const WindowKeyPressed& press) {
  const bool ctrl = press.ctrl && !press.meta;
  const std::string key = press.key.size() == 1 ? ascii_lower(press.key) : press.key;
  if (ctrl && !press.alt && key == "Tab") return press.shift ? "prevtab" : "nexttab";
  // The bridge's Ctrl+Alt+I goes by the key's place on the keyboard, which
  // the window does not tell; F12 is here for it.
  if (ctrl && !press.alt) return with_ctrl(press, key);
  if (key == "F5") return "reload";
  if (key == "F12") return "devconsole";
  if (key == "F11") return "fullscreen";
  if (press.alt && !press.ctrl && key == "ArrowLeft") return "back";
  if (press.alt && !press.ctrl && key == "ArrowRight") return "forward";
  return std::nullopt;
}

}  // namespace velmorin
