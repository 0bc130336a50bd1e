#pragma once
// A native top-level window without system decorations that holds webviews
// placed by logical bounds. The pages draw the caption and report presses on
// it; the window starts the system's move and resize loops from the last
// pointer press it saw.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/event_loop.h"
#include "platform/geometry.h"
#include "platform/webview.h"

namespace velmorin {

class WebEngine;

struct WindowOptions {
  std::string title;
  // Inner size and minimum inner size, logical pixels.
  Size inner_size{1280, 840};
  Size min_size{520, 360};
  bool decorated = false;
  // The themed icon name used for the window and task switcher.
  std::string icon_name = "velmorin";
  // Asked for every key press in the window, whichever webview has the
  // focus and whether or not its page answers; a press it reports comes as
  // WindowKeyPressed. Empty: every press goes to the webviews alone.
  std::function<KeyCapture(const WindowKeyPressed&)> capture_key = nullptr;
};

// Window edges for the resize loop.
enum class WindowEdge { N, NE, E, SE, S, SW, W, NW };

struct PointerState {
  // Physical pixels relative to the window's inner top-left corner; an edge
  // test takes the rectangle (0, 0, inner physical width, inner physical height).
  Point position;
  // The primary button (the right one when the buttons are swapped) is down.
  bool primary_down = false;
};

class Window {
 public:
  virtual ~Window() = default;

  virtual WindowId id() const = 0;

  virtual Size inner_size_physical() const = 0;
  virtual double scale_factor() const = 0;

  virtual void set_title(const std::string& title) = 0;

  virtual bool is_maximized() const = 0;
  virtual void set_maximized(bool maximized) = 0;
  virtual void minimize() = 0;
  // Borderless fullscreen on the window's current monitor.
  virtual void set_fullscreen(bool fullscreen) = 0;
  virtual bool is_fullscreen() const = 0;

  // Asks the desktop to focus the window and bring it to the front.
  virtual void focus() = 0;

  // Keeps every key typed into the window from now on, until release_keys
  // hands them, in the order they came, to whatever has the keyboard focus
  // then (keys typed meanwhile follow them): for a field that cannot take
  // keys yet. Shortcuts among them act only then, in their turn.
  virtual void hold_keys() = 0;
  virtual void release_keys() = 0;
  // Stops holding and gives the shell the key presses held, oldest first,
  // each named as typed (the character the user's layout typed); none of
  // them reaches the window's webviews.
  virtual std::vector<WindowKeyPressed> take_held_keys() = 0;
  // The same, but a window that still has the keyboard goes on holding what
  // is typed into it until the keyboard leaves it (it reports
  // WindowFocusChanged{false} then): those keys are for the same place.
  virtual std::vector<WindowKeyPressed> hand_over_held_keys() = 0;
  virtual bool holds_keys() const = 0;

  virtual void set_color_scheme(ColorScheme scheme) = 0;
  // Whether the window is drawn dark now (the desktop's preference for System).
  virtual bool uses_dark_colors() const = 0;
  // What the window shows where no webview has drawn yet, from its first frame.
  virtual void set_background(Color color) = 0;

  // None when the pointer is not over the window or its state is unknown.
  virtual std::optional<PointerState> pointer_state() const = 0;

  // The system move and resize loops, started with the device, button and
  // time of the last pointer press on the window; they fail when no press is
  // known or it has been released.
  virtual Status begin_move() = 0;
  virtual Status begin_resize(WindowEdge edge) = 0;

  // Outer rectangle and the work area of the monitor nearest to the window,
  // physical screen pixels; none where the display does not tell.
  virtual std::optional<Rect> outer_rect() const = 0;
  virtual std::optional<Rect> work_area() const = 0;
  // Moves and sizes the window without activating it (snap layouts).
  virtual Status set_outer_rect(const Rect& rect) = 0;

  // The status line ("toast"): a short text the window draws itself over
  // the bottom centre of the content area, above every webview, for about
  // four seconds; a newer text takes its place. No page can read it.
  virtual void show_toast(const std::string& text) = 0;
  virtual void hide_toast() = 0;
  // Where the content area is now, logical pixels inside the window.
  virtual void set_toast_area(const Rect& area) = 0;

  // A control the window answers itself (the new-tab button): a click of
  // the primary button pressed and released inside `area` (logical pixels
  // inside the window) is reported as WindowAreaClicked and neither half
  // reaches the webview under it. The page under it would get the press
  // only after the engine's reply to the last pointer move, up to a frame
  // late. None: every press goes to the webviews.
  virtual void set_press_area(std::optional<Rect> area) = 0;

  // Runs `done` once, on the UI thread, after the window has put its next
  // frame on the screen (a frame is asked for, so one comes).
  virtual void after_next_frame(std::function<void()> done) = 0;

  // Builds a webview as a child of this window. The webview lives until the
  // returned object is destroyed; destroy webviews before their window.
  virtual Result<std::unique_ptr<WebView>> create_webview(WebEngine& engine, WebViewOptions options,
                                                          WebViewHandlers handlers) = 0;
};

}  // namespace velmorin
