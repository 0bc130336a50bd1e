// The X11 requests GTK has no call for, on a window whose X window another
// client destroyed behind GTK's back: the server's error is an answer, never
// the end of the browser.

#include <gtest/gtest.h>
// After the test framework: Xlib's macros (Bool) break its headers.
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <string>

#include "platform/gtk/x11_calls.h"
#include "virtual_display.h"

namespace velmorin {
namespace {

TEST(X11Calls, AWindowDestroyedByAnotherClientIsAnsweredNotFatal) {
  VirtualDisplay display;
  std::string why;
  ASSERT_TRUE(display.start(&why, 800, 600)) << why;
  ASSERT_TRUE(gtk_init_check());
  // Realized, not shown: the X window exists, and no frame clock touches it later.
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
  gtk_widget_realize(window);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  ASSERT_TRUE(GDK_IS_X11_SURFACE(surface));

  x11::ScreenRect rect;
  ASSERT_TRUE(x11::surface_outer_rect(surface, &rect));
  EXPECT_GT(rect.width, 0);
  EXPECT_GT(rect.height, 0);

  Display* other = XOpenDisplay(display.name().c_str());
  ASSERT_NE(other, nullptr);
  XDestroyWindow(other, GDK_SURFACE_XID(surface));
  XSync(other, False);
  XCloseDisplay(other);

  EXPECT_FALSE(x11::surface_outer_rect(surface, &rect));
  // The move's error comes back later: a round trip hands it to GDK's handler here.
  x11::move_resize_surface(surface, x11::ScreenRect{10, 10, 200, 100});
  XSync(GDK_SURFACE_XDISPLAY(surface), False);
  // Still here: an untrapped error would have ended the process above.
  EXPECT_FALSE(x11::surface_outer_rect(surface, &rect));
}

}  // namespace
}  // namespace velmorin
