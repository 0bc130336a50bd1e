#pragma once
// Where a window's keyboard focus is, as a page's requests that only the
// user's attention should grant (the full screen, the print dialog) see it.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace velmorin {

// Whether a widget of `window` other than `view` (or one inside it) has the
// keyboard focus: the address bar, the find bar.
bool keyboard_elsewhere_in_window(GtkWindow* window, WebKitWebView* view);

}  // namespace velmorin
