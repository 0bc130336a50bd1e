// Which of the engine's navigations are a link the user opens in a new tab.

#include "platform/gtk/new_tab_links.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

// Two conditions must hold together: the navigation is a followed link, and either button 2 or a
// Control or Shift bit came with it. A form sent with Ctrl fails the first, a plain click the
// second.
TEST(NewTabLinks, OnlyALinkFollowedWithTheMiddleButtonCtrlOrShiftOpensANewTab) {
  struct Case {
    const char* name;
    WebKitNavigationType type;
    guint button;
    // A bit mask that can carry lock keys too, so Control and Shift have to be tested as bits, not
    // by equality: Control with Lock still opens a new tab, Lock alone does not.
    guint modifiers;
    bool new_tab;
  };
  const Case cases[] = {
      {"a plain click", WEBKIT_NAVIGATION_TYPE_LINK_CLICKED, 1, 0, false},
      {"a middle click", WEBKIT_NAVIGATION_TYPE_LINK_CLICKED, 2, 0, true},
      {"Ctrl and a click", WEBKIT_NAVIGATION_TYPE_LINK_CLICKED, 1, GDK_CONTROL_MASK, true},
      {"Shift and a click", WEBKIT_NAVIGATION_TYPE_LINK_CLICKED, 1, GDK_SHIFT_MASK, true},
      {"Ctrl and Enter on the link", WEBKIT_NAVIGATION_TYPE_LINK_CLICKED, 0, GDK_CONTROL_MASK, true},
      {"Ctrl with a lock key on", WEBKIT_NAVIGATION_TYPE_LINK_CLICKED, 1, GDK_CONTROL_MASK | GDK_LOCK_MASK,
       true},
      {"Alt and a click", WEBKIT_NAVIGATION_TYPE_LINK_CLICKED, 1, GDK_ALT_MASK, false},
      {"Caps Lock on", WEBKIT_NAVIGATION_TYPE_LINK_CLICKED, 1, GDK_LOCK_MASK, false},
      {"a form sent with Ctrl held", WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED, 1, GDK_CONTROL_MASK, false},
      {"a script's navigation with the middle button down", WEBKIT_NAVIGATION_TYPE_OTHER, 2, 0, false},
      {"a reload with Shift", WEBKIT_NAVIGATION_TYPE_RELOAD, 0, GDK_SHIFT_MASK, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(opens_link_in_new_tab(c.type, c.button, c.modifiers), c.new_tab) << c.name;
}

}  // namespace
}  // namespace velmorin
