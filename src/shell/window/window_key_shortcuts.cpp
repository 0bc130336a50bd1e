#include "shell/window/window_key_shortcuts.h"

#include <string_view>

#include "base/ascii.h"

namespace velmorin {
namespace {

struct ModifiedKey {
  std::string_view key;
  std::string_view name;
  std::string_view with_shift;  // empty: Shift changes nothing
};

// The keys with Ctrl (and without Alt).
constexpr ModifiedKey kModifiedKeys[] = {
    {"t", "newtab", "reopentab"},
    {"n", "newwindow", "privatewindow"},
    {"w", "closetab", ""},
    {"l", "focusurl", ""},
    {"k", "ask", ""},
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
  // Ctrl+Shift+P is the page's.
  if (key == "p") return press.shift ? std::nullopt : std::optional<std::string>("print");
  if (key.size() == 1 && key[0] >= '1' && key[0] <= '9') return "tab" + std::string(key);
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
  // By the key's place: Ctrl+Alt may be AltGr, which types another character.
  if (ctrl && press.alt && press.code == "KeyI") return "devconsole";
  // Ctrl with Alt (AltGr on many layouts) types characters: never a shortcut.
  if (ctrl) return press.alt ? std::nullopt : with_ctrl(press, key);
  if (key == "Escape") return "escape";
  if (key == "F5") return "reload";
  if (key == "F12") return "devconsole";
  if (key == "F11") return "fullscreen";
  if (press.alt && !press.ctrl && key == "ArrowLeft") return "back";
  if (press.alt && !press.ctrl && key == "ArrowRight") return "forward";
  return std::nullopt;
}

KeyCapture capture_of_window_key(const WindowKeyPressed& press) {
  // Undo and redo are the focused field's: a page's own undo comes first.
  if (press.ctrl && !press.alt && !press.meta) {
    const std::string key = ascii_lower(press.key);
    if (key == "z") return press.shift ? KeyCapture::PassOnThenRedo : KeyCapture::PassOnThenUndo;
    if (key == "y" && !press.shift) return KeyCapture::PassOnThenRedo;
  }
  const auto name = shortcut_of_window_key(press);
  if (!name) return KeyCapture::PassOn;
  if (*name == "escape") return KeyCapture::ReportAndPassOn;
  // What is typed next is the new window's address, wherever the keyboard is meanwhile.
  if (*name == "newwindow" || *name == "privatewindow") return KeyCapture::TakeThenHold;
  return KeyCapture::Take;
}

}  // namespace velmorin
