#include "platform/gtk/key_presses.h"

#include <string>
#include <string_view>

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
    default:
      break;
  }
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return "F" + std::to_string(keyval - GDK_KEY_F1 + 1);
  const gunichar character = gdk_keyval_to_unicode(keyval);
  if (!g_unichar_isprint(character)) return {};
  char text[6];
  return std::string(text, static_cast<std::size_t>(g_unichar_to_utf8(character, text)));
}

// The letter keys by their place, as the display server numbers them (the
// kernel's key numbers plus 8, on X11 and Wayland alike): the rows of a
// US keyboard, which is how pages name a key's place.
std::string letter_code(guint keycode) {
  struct Row {
    guint first;
    std::string_view letters;
  };
  constexpr Row kRows[] = {{24, "QWERTYUIOP"}, {38, "ASDFGHJKL"}, {52, "ZXCVBNM"}};
  for (const Row& row : kRows)
    if (keycode >= row.first && keycode < row.first + row.letters.size())
      return "Key" + std::string(1, row.letters[keycode - row.first]);
  return {};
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

}  // namespace velmorin
