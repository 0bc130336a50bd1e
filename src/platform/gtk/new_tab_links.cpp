/*
 * Decides from a navigation's type, mouse button and modifiers whether a link goes to a new tab;
 * the action overload only unpacks these.
 */
#include "platform/gtk/new_tab_links.h"

namespace velmorin {

bool opens_link_in_new_tab(WebKitNavigationType type, guint mouse_button, guint modifiers) {
  constexpr guint kMiddleButton = 2;
  // Either modifier is enough, and other bits held alongside change nothing.
  return type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
         (mouse_button == kMiddleButton || (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0);
}

bool opens_link_in_new_tab(WebKitNavigationAction* action) {
  return opens_link_in_new_tab(webkit_navigation_action_get_navigation_type(action),
                               webkit_navigation_action_get_mouse_button(action),
                               webkit_navigation_action_get_modifiers(action));
}

}  // namespace velmorin
