#include "platform/gtk/key_presses.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

constexpr guint kKeycodeOfT = 28;  // the display server's number of the key where a US keyboard has T
constexpr guint kKeycodeOfI = 31;

// Keys are named as pages see them: the character with Shift applied, or
// the page's name of the key.
TEST(KeyPresses, AreNamedAsPagesNameThem) {
  struct Case {
    guint keyval;
    const char* key;
  };
  const Case cases[] = {
      {GDK_KEY_t, "t"},
      {GDK_KEY_T, "T"},
      {GDK_KEY_2, "2"},
      {GDK_KEY_question, "?"},
      {GDK_KEY_comma, ","},
      {GDK_KEY_KP_Add, "+"},
      {GDK_KEY_Tab, "Tab"},
      {GDK_KEY_ISO_Left_Tab, "Tab"},
      {GDK_KEY_Left, "ArrowLeft"},
      {GDK_KEY_Right, "ArrowRight"},
      {GDK_KEY_Up, "ArrowUp"},
      {GDK_KEY_KP_Down, "ArrowDown"},
      {GDK_KEY_Escape, "Escape"},
      {GDK_KEY_F5, "F5"},
      {GDK_KEY_F12, "F12"},
      {GDK_KEY_Control_L, ""},
      {GDK_KEY_Return, "Enter"},
      {GDK_KEY_KP_Enter, "Enter"},
      {GDK_KEY_BackSpace, "Backspace"},
      {GDK_KEY_Delete, "Delete"},
      {GDK_KEY_Home, "Home"},
      {GDK_KEY_End, "End"},
      {GDK_KEY_Insert, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(key_press_of(c.keyval, 0, GdkModifierType(0)).key, c.key) << c.keyval;
}

// Each modifier is read as itself and as no other, alone and together.
TEST(KeyPresses, ReadEachModifierAsItself) {
  struct Case {
    const char* name;
    GdkModifierType state;
    bool ctrl, shift, alt, meta;
  };
  const Case cases[] = {
      {"none", GdkModifierType(0), false, false, false, false},
      {"Ctrl", GDK_CONTROL_MASK, true, false, false, false},
      {"Shift", GDK_SHIFT_MASK, false, true, false, false},
      {"Alt", GDK_ALT_MASK, false, false, true, false},
      {"Meta", GDK_META_MASK, false, false, false, true},
      {"Super", GDK_SUPER_MASK, false, false, false, true},
      {"Hyper", GDK_HYPER_MASK, false, false, false, true},
      {"Ctrl+Shift", GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), true, true, false, false},
      {"Ctrl+Alt", GdkModifierType(GDK_CONTROL_MASK | GDK_ALT_MASK), true, false, true, false},
      {"Alt+Shift", GdkModifierType(GDK_ALT_MASK | GDK_SHIFT_MASK), false, true, true, false},
      {"Ctrl+Super", GdkModifierType(GDK_CONTROL_MASK | GDK_SUPER_MASK), true, false, false, true},
      {"all", GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK | GDK_SUPER_MASK), true, true,
       true, true},
      // Caps Lock and the pointer's buttons are no modifiers of a shortcut.
      {"Caps Lock", GDK_LOCK_MASK, false, false, false, false},
      {"button", GDK_BUTTON1_MASK, false, false, false, false},
  };
  for (const Case& c : cases) {
    const WindowKeyPressed press = key_press_of(GDK_KEY_t, kKeycodeOfT, c.state);
    EXPECT_EQ(press.ctrl, c.ctrl) << c.name;
    EXPECT_EQ(press.shift, c.shift) << c.name;
    EXPECT_EQ(press.alt, c.alt) << c.name;
    EXPECT_EQ(press.meta, c.meta) << c.name;
  }
}

// A letter key's place is its place, whatever character the layout and the
// modifiers make of it.
TEST(KeyPresses, NameALetterKeyByItsPlace) {
  EXPECT_EQ(key_press_of(GDK_KEY_i, kKeycodeOfI, GDK_CONTROL_MASK).code, "KeyI");
  EXPECT_EQ(
      key_press_of(GDK_KEY_idotless, kKeycodeOfI, GdkModifierType(GDK_CONTROL_MASK | GDK_ALT_MASK)).code,
      "KeyI");
  EXPECT_EQ(key_press_of(GDK_KEY_t, kKeycodeOfT, GdkModifierType(0)).code, "KeyT");
  EXPECT_EQ(key_press_of(GDK_KEY_q, 24, GdkModifierType(0)).code, "KeyQ");
  EXPECT_EQ(key_press_of(GDK_KEY_p, 33, GdkModifierType(0)).code, "KeyP");
  EXPECT_EQ(key_press_of(GDK_KEY_a, 38, GdkModifierType(0)).code, "KeyA");
  EXPECT_EQ(key_press_of(GDK_KEY_m, 58, GdkModifierType(0)).code, "KeyM");
  // Beside the letter rows: the bracket, the semicolon, the comma, Tab.
  for (const guint keycode : {23u, 34u, 47u, 59u, 0u})
    EXPECT_EQ(key_press_of(GDK_KEY_x, keycode, GdkModifierType(0)).code, "") << keycode;
}

// A letter of another script than Latin is read as the Latin character of
// the same key: the first Latin layout's, or else a US keyboard's. Anything
// else is read as typed, on Latin layouts whatever the key's place.
TEST(KeyPresses, ReadLettersOfOtherScriptsByTheKeysLatinCharacter) {
  const LayoutKey us_t{GDK_KEY_t, true}, ru_t{GDK_KEY_Cyrillic_ie, false}, gr_t{GDK_KEY_Greek_tau, false};
  const LayoutKey fr_t{GDK_KEY_t, true}, us_comma{GDK_KEY_comma, true}, ru_comma{GDK_KEY_Cyrillic_be, false};
  const LayoutKey dvorak_k{GDK_KEY_t, true}, us_k{GDK_KEY_k, true}, empty_latin{0, true};
  struct Case {
    const char* name;
    guint typed;
    std::vector<LayoutKey> layouts;
    guint us;
    guint expected;
  };
  const Case cases[] = {
      {"Russian after US", GDK_KEY_Cyrillic_ie, {us_t, ru_t}, 't', GDK_KEY_t},
      {"Russian before French", GDK_KEY_Cyrillic_ie, {ru_t, fr_t}, 't', GDK_KEY_t},
      {"Russian, Greek, then US", GDK_KEY_Cyrillic_ie, {ru_t, gr_t, us_t}, 't', GDK_KEY_t},
      {"Russian alone", GDK_KEY_Cyrillic_ie, {ru_t}, 't', 't'},
      {"Shifted Russian",
       GDK_KEY_Cyrillic_IE,
       {{GDK_KEY_T, true}, {GDK_KEY_Cyrillic_IE, false}},
       'T',
       GDK_KEY_T},
      {"Greek after US", GDK_KEY_Greek_tau, {us_t, gr_t}, 't', GDK_KEY_t},
      {"a letter where the Latin layout has a comma",
       GDK_KEY_Cyrillic_be,
       {us_comma, ru_comma},
       ',',
       GDK_KEY_comma},
      {"a Latin layout with nothing on the key", GDK_KEY_Cyrillic_ie, {empty_latin, ru_t}, 't', 't'},
      {"no Latin character anywhere", GDK_KEY_Cyrillic_ie, {ru_t}, 0, GDK_KEY_Cyrillic_ie},
      {"Dvorak's T where US has K", GDK_KEY_t, {dvorak_k, us_k}, 'k', GDK_KEY_t},
      // The keyboard's own Latin layout, not a US keyboard it does not have.
      {"Russian after Dvorak", GDK_KEY_Cyrillic_el, {dvorak_k, {GDK_KEY_Cyrillic_el, false}}, 'k', GDK_KEY_t},
      {"Russian after French, where French has no letter",
       GDK_KEY_Cyrillic_be,
       {{GDK_KEY_semicolon, true}, ru_comma},
       ',',
       GDK_KEY_semicolon},
      {"an accented Latin letter", GDK_KEY_eacute, {{GDK_KEY_eacute, true}, us_t}, '2', GDK_KEY_eacute},
      {"a digit on a Russian layout", GDK_KEY_1, {{GDK_KEY_1, true}, {GDK_KEY_1, false}}, '1', GDK_KEY_1},
      {"punctuation on a Russian layout",
       GDK_KEY_period,
       {{GDK_KEY_slash, true}, {GDK_KEY_period, false}},
       '/',
       GDK_KEY_period},
      {"no layouts known", GDK_KEY_Cyrillic_ie, {}, 't', 't'},
  };
  for (const Case& c : cases) EXPECT_EQ(shortcut_keyval(c.typed, c.layouts, c.us), c.expected) << c.name;
}

TEST(KeyPresses, KnowWhatAUsKeyboardTypes) {
  struct Case {
    guint keycode;
    int level;
    guint expected;
  };
  const Case cases[] = {
      {kKeycodeOfT, 0, 't'}, {kKeycodeOfT, 1, 'T'}, {10, 0, '1'}, {21, 1, '+'},  {24, 0, 'q'},
      {35, 1, '}'},          {38, 0, 'a'},          {49, 1, '~'}, {51, 0, '\\'}, {52, 0, 'z'},
      {59, 0, ','},          {61, 1, '?'},          {9, 0, 0},    {36, 0, 0},    {62, 0, 0},
      {kKeycodeOfT, 2, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(us_keyval(c.keycode, c.level), c.expected) << c.keycode << " " << c.level;
}

}  // namespace
}  // namespace velmorin
