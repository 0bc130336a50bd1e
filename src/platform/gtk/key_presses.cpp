#include "platform/gtk/key_presses.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmorin {
namespace {

std::string key_name(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Escape:
      return "Escape";
    // Shift+Tab comes as its own key.
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab:
      return "Tab";
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return "ArrowLeft";
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return "ArrowRight";
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return "ArrowUp";
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return "ArrowDown";
    case GDK_KEY_BackSpace:
      return "Backspace";
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
      return "Delete";
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return "Enter";
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      return "Home";
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      return "End";
    default:
      break;
  }
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return "F" + std::to_string(keyval - GDK_KEY_F1 + 1);
  const gunichar character = gdk_keyval_to_unicode(keyval);
  if (!g_unichar_isprint(character)) return {};
  char text[6];
  return std::string(text, static_cast<std::size_t>(g_unichar_to_utf8(character, text)));
}

// The main block of a US keyboard, by the keys' numbers as the display
// server has them (the kernel's key numbers plus 8, on X11 and Wayland
// alike), without and with Shift.
struct UsRow {
  guint first;
  std::string_view plain;
  std::string_view shifted;
};
constexpr UsRow kUsRows[] = {
    {10, "1234567890-=", "!@#$%^&*()_+"},
    {24, "qwertyuiop[]", "QWERTYUIOP{}"},
    {38, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {51, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};
constexpr guint kKeycodeOfA = 38;

// The letter keys by their place, as pages name it: the letter a US keyboard has there.
std::string letter_code(guint keycode) {
  const guint letter = us_keyval(keycode, 0);
  if (letter < 'a' || letter > 'z') return {};
  return "Key" + std::string(1, static_cast<char>(letter - 'a' + 'A'));
}

bool is_letter(guint keyval) {
  return g_unichar_isalpha(gdk_keyval_to_unicode(keyval));
}

bool is_latin_letter(guint keyval) {
  const gunichar character = gdk_keyval_to_unicode(keyval);
  return g_unichar_isalpha(character) && g_unichar_get_script(character) == G_UNICODE_SCRIPT_LATIN;
}

// What the key types at `level` in each layout the display's keyboard has.
std::vector<guint> keyvals_by_layout(GdkDisplay* display, guint keycode, int level) {
  GdkKeymapKey* keys = nullptr;
  guint* keyvals = nullptr;
  int count = 0;
  std::vector<guint> by_layout;
  if (!gdk_display_map_keycode(display, keycode, &keys, &keyvals, &count)) return by_layout;
  for (int i = 0; i < count; ++i) {
    if (keys[i].group < 0 || keys[i].level != level) continue;
    const auto layout = static_cast<std::size_t>(keys[i].group);
    if (by_layout.size() <= layout) by_layout.resize(layout + 1, 0);
    by_layout[layout] = keyvals[i];
  }
  g_free(keys);
  g_free(keyvals);
  return by_layout;
}

// Every press but a letter of another script is read as typed.
bool reads_as_typed(guint keyval) {
  return !is_letter(keyval) || is_latin_letter(keyval);
}

}  // namespace

WindowKeyPressed key_press_of(guint keyval, guint keycode, GdkModifierType state) {
  return WindowKeyPressed{key_name(keyval),
                          (state & GDK_CONTROL_MASK) != 0,
                          (state & GDK_SHIFT_MASK) != 0,
                          (state & GDK_ALT_MASK) != 0,
                          (state & (GDK_META_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK)) != 0,
                          letter_code(keycode)};
}

guint us_keyval(guint keycode, int level) {
  for (const UsRow& row : kUsRows) {
    const std::string_view keys = level == 0 ? row.plain : level == 1 ? row.shifted : std::string_view();
    if (keycode >= row.first && keycode < row.first + keys.size())
      return static_cast<unsigned char>(keys[keycode - row.first]);
  }
  return 0;
}

guint shortcut_keyval(guint keyval, std::span<const LayoutKey> layouts, guint us_typed) {
  if (reads_as_typed(keyval)) return keyval;
  for (const LayoutKey& layout : layouts)
    if (layout.latin_layout && layout.keyval) return layout.keyval;
  return us_typed ? us_typed : keyval;
}

guint shortcut_keyval_on(GdkDisplay* display, guint keyval, guint keycode, int level) {
  // Asking the display for its layouts is needless for nearly every press.
  if (reads_as_typed(keyval)) return keyval;
  return shortcut_keyval(keyval, layout_keys(display, keycode, level), us_keyval(keycode, level));
}

// A layout is Latin when the key where a US keyboard has A types a Latin
// letter there (A on QWERTY and Dvorak, Q on AZERTY; Ф on Russian).
std::vector<LayoutKey> layout_keys(GdkDisplay* display, guint keycode, int level) {
  const std::vector<guint> typed = keyvals_by_layout(display, keycode, level);
  const std::vector<guint> letters = keyvals_by_layout(display, kKeycodeOfA, 0);
  std::vector<LayoutKey> layouts;
  for (std::size_t i = 0; i < typed.size(); ++i)
    layouts.push_back(LayoutKey{typed[i], i < letters.size() && is_latin_letter(letters[i])});
  return layouts;
}

}  // namespace velmorin
