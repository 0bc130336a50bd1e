#pragma once
// The few X11 requests GTK 4 has no call for: reading and setting a window's
// position on the screen. Kept apart because Xlib's macros clash with our names.

typedef struct _GdkSurface GdkSurface;
typedef struct _GdkMonitor GdkMonitor;
typedef struct _GdkDisplay GdkDisplay;

namespace velmorin::x11 {

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// False when the surface is not on an X11 display or the server did not answer.
bool surface_outer_rect(GdkSurface* surface, ScreenRect* out);
bool move_resize_surface(GdkSurface* surface, const ScreenRect& rect);
// Calls `changed(data)` whenever the X server reports the surface's geometry
// changed (moves included, which GTK does not report). Returns the handle to
// pass to stop_geometry_watch, or 0 when the display is not X11.
unsigned long watch_geometry(GdkSurface* surface, void (*changed)(void* data), void* data);
void stop_geometry_watch(GdkSurface* surface, unsigned long watch);

// The monitor's area without panels, logical pixels.
bool monitor_workarea(GdkMonitor* monitor, ScreenRect* out);

// Whether the X server lets clients render on the graphics hardware (it has
// a direct-rendering extension; virtual servers such as Xvfb have none).
// True for displays that are not X11.
bool display_renders_directly(GdkDisplay* display);

}  // namespace velmorin::x11
