#include "platform/gtk/key_presses.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

// Keys are named as pages see them: the character with Shift applied, or
// the page's name of the key; modifiers as pages see them.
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
      {GDK_KEY_Escape, "Escape"},
      {GDK_KEY_F5, "F5"},
      {GDK_KEY_F12, "F12"},
      {GDK_KEY_Control_L, ""},
      {GDK_KEY_Return, ""},
      {GDK_KEY_BackSpace, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(key_press_of(c.keyval, GdkModifierType(0)).key, c.key) << c.keyval;

  const WindowKeyPressed none = key_press_of(GDK_KEY_t, GdkModifierType(0));
  EXPECT_FALSE(none.ctrl || none.shift || none.alt || none.meta);
  const WindowKeyPressed all = key_press_of(
      GDK_KEY_T, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK | GDK_SUPER_MASK));
  EXPECT_TRUE(all.ctrl && all.shift && all.alt && all.meta);
  EXPECT_TRUE(key_press_of(GDK_KEY_t, GDK_META_MASK).meta);
}

}  // namespace
}  // namespace velmorin
