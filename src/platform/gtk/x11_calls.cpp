/*
 * Wraps Xlib and GDK's X11 calls in plain types. Apart from stop_geometry_watch, each function
 * first checks for null and for an X11 object, since the X11 accessors after it are valid only
 * there. Requests about a window run under an ErrorTrap. A geometry watch is a signal handler on
 * the display, and its handler id is the handle the caller gives back.
 */
#include "platform/gtk/x11_calls.h"

#include <gdk/x11/gdkx.h>

#include <initializer_list>

namespace velmorin::x11 {

namespace {

// The server's error for a window destroyed between two requests (closed by
// another client, or by the window manager) is an answer like any other, not
// a reason to end the browser, which GDK's handler does with errors nobody
// trapped. Held for the requests of one call.
class ErrorTrap {
 public:
  explicit ErrorTrap(GdkSurface* surface) : display_(gdk_surface_get_display(surface)) {
    gdk_x11_display_error_trap_push(display_);
  }
  // Does not wait for the server: errors of the trapped requests are dropped even when they arrive
  // later.
  ~ErrorTrap() { gdk_x11_display_error_trap_pop_ignored(display_); }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

 private:
  GdkDisplay* display_;
};

}  // namespace

bool surface_outer_rect(GdkSurface* surface, ScreenRect* out) {
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return false;
  Display* display = GDK_SURFACE_XDISPLAY(surface);
  ::Window xid = GDK_SURFACE_XID(surface);
  const ErrorTrap trap(surface);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, xid, &attributes)) return false;
  int x = 0;
  int y = 0;
  ::Window child = 0;
  // The attributes give a position relative to the parent, which may be a window manager's frame;
  // translating the window's own 0,0 to the root gives the place on the screen.
  if (!XTranslateCoordinates(display, xid, attributes.root, 0, 0, &x, &y, &child)) return false;
  *out = ScreenRect{x, y, attributes.width, attributes.height};
  return true;
}

bool move_resize_surface(GdkSurface* surface, const ScreenRect& rect) {
  // X refuses a zero size, and a negative one would turn huge in the unsigned casts below.
  if (!surface || !GDK_IS_X11_SURFACE(surface) || rect.width <= 0 || rect.height <= 0) return false;
  const ErrorTrap trap(surface);
  XMoveResizeWindow(GDK_SURFACE_XDISPLAY(surface), GDK_SURFACE_XID(surface), rect.x, rect.y,
                    static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height));
  // Sends the buffered request now without awaiting a reply, so true means it was sent, not that
  // the window moved.
  XFlush(GDK_SURFACE_XDISPLAY(surface));
  return true;
}

namespace {

struct GeometryWatch {
  ::Window xid;
  void (*changed)(void*);
  void* data;
};

gboolean on_xevent(GdkX11Display*, const XEvent* event, gpointer data) {
  const auto* watch = static_cast<const GeometryWatch*>(data);
  // The signal brings events of the display's other windows too, hence the check of the id.
  if (event->type == ConfigureNotify && event->xconfigure.window == watch->xid) watch->changed(watch->data);
  return FALSE;  // GTK handles the event as usual
}

}  // namespace

unsigned long watch_geometry(GdkSurface* surface, void (*changed)(void* data), void* data) {
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return 0;
  // Owned by the handler: the closure's notify deletes it on disconnect. `data` stays the caller's
  // and must outlive the watch.
  auto* watch = new GeometryWatch{GDK_SURFACE_XID(surface), changed, data};
  return g_signal_connect_data(
      gdk_surface_get_display(surface), "xevent", G_CALLBACK(on_xevent), watch,
      [](gpointer p, GClosure*) { delete static_cast<GeometryWatch*>(p); }, static_cast<GConnectFlags>(0));
}

void stop_geometry_watch(GdkSurface* surface, unsigned long watch) {
  // The surface serves only to find the display the handler is connected to.
  if (surface && watch) g_signal_handler_disconnect(gdk_surface_get_display(surface), watch);
}

bool monitor_workarea(GdkMonitor* monitor, ScreenRect* out) {
  if (!monitor || !GDK_IS_X11_MONITOR(monitor)) return false;
  GdkRectangle area;
  gdk_x11_monitor_get_workarea(monitor, &area);
  *out = ScreenRect{area.x, area.y, area.width, area.height};
  return true;
}

bool display_renders_directly(GdkDisplay* display) {
  if (!display || !GDK_IS_X11_DISPLAY(display)) return true;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  int opcode = 0;
  int first_event = 0;
  int first_error = 0;
  // Either extension is enough; the three numbers filled in go unused.
  for (const char* extension : {"DRI3", "DRI2"})
    if (XQueryExtension(xdisplay, extension, &opcode, &first_event, &first_error)) return true;
  return false;
}

}  // namespace velmorin::x11
