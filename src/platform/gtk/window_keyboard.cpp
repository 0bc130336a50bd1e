/*
 * Compares the window's focus widget with the view and its descendants; no focus counts as not
 * elsewhere.
 */
#include "platform/gtk/window_keyboard.h"

namespace velmorin {

bool keyboard_elsewhere_in_window(GtkWindow* window, WebKitWebView* view) {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  return focus && focus != GTK_WIDGET(view) && !gtk_widget_is_ancestor(focus, GTK_WIDGET(view));
}

}  // namespace velmorin
