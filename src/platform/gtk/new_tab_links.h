#pragma once
// A link the user opens in a new tab: followed with the middle button, or with
// Ctrl or Shift held (a click, or Enter on a focused link). The engine reports
// it as the link's ordinary navigation in the tab, with the button and the
// modifiers; the browser takes it as the link's request for a new window
// instead, the road of a link with a target: the page stays, and the act
// gives it its one new tab.

#include <webkit/webkit.h>

namespace velmorin {

// Whether a navigation of this type, with this mouse button (0 for none) and
// these modifiers (GdkModifierType bits), opens the link in a new tab.
bool opens_link_in_new_tab(WebKitNavigationType type, guint mouse_button, guint modifiers);
bool opens_link_in_new_tab(WebKitNavigationAction* action);

}  // namespace velmorin
