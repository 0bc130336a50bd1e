/*
 * Drives and inspects an X display for tests, through the xdotool and setxkbmap programs and
 * through Xlib. The window object holds its connection open for its whole life, while the free
 * functions that use Xlib open one by display name and close it before returning, so they share no
 * state. The two keyboard setters read the setting back from the server and report success only
 * when it matches the request.
 */
#include "screen_input.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>

#include <functional>

#include "shell_e2e_support.h"

namespace velmorin::e2e {

int run_xdotool(const std::string& display, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_to_end(argv, {{"DISPLAY", display}});
}

int click_at(const std::string& display, int x, int y) {
  // One xdotool run carries out both commands in order, so the pointer has been sent to the point
  // before button 1 is pressed.
  return run_xdotool(display, {"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

OtherWindow::OtherWindow(const std::string& display) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return;
  // Stored before the window is known to show, so the destructor closes the connection even when
  // id_ stays 0.
  connection_ = connection;
  const int screen = DefaultScreen(connection);
  // Placed 40 pixels in from the right and bottom edges and 32 in size: on a 1280 by 800 screen it
  // starts at 1240, 760 and leaves 8 pixels free.
  const Window window =
      XCreateSimpleWindow(connection, RootWindow(connection, screen), DisplayWidth(connection, screen) - 40,
                          DisplayHeight(connection, screen) - 40, 32, 32, 0, 0, 0);
  XMapRaised(connection, window);
  XSync(connection, False);
  // Without a window manager a mapped window is shown at once.
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(connection, window, &attributes) && attributes.map_state == IsViewable)
    id_ = window;
}

OtherWindow::~OtherWindow() {
  if (!connection_) return;
  XCloseDisplay(static_cast<Display*>(connection_));  // its windows go with it
}

bool OtherWindow::has_keyboard() const {
  // Without the id_ test, a window that was never shown would seem focused whenever nothing is, as
  // X reports no focus as None, which is 0.
  if (!connection_ || !id_) return false;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(static_cast<Display*>(connection_), &focus, &revert);
  return focus == id_;
}

bool set_keyboard_layouts(const std::string& display, const std::string& layouts, const std::string& variants,
                          int active) {
  if (run_to_end({"/usr/bin/setxkbmap", "-display", display, "-layout", layouts, "-variant", variants}, {}) !=
      0)
    return false;
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return false;
  XkbStateRec state{};
  // The group counts within the layouts loaded above: with "us,ru", 1 is ru. XkbLockGroup only
  // tells that the request was sent, so the state is fetched to see whether it took hold.
  const bool locked = XkbLockGroup(connection, XkbUseCoreKbd, static_cast<unsigned>(active)) &&
                      XkbGetState(connection, XkbUseCoreKbd, &state) == Success &&
                      state.locked_group == active;
  XCloseDisplay(connection);
  return locked;
}

bool repeat_held_keys(const std::string& display, unsigned delay_ms, unsigned interval_ms) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return false;
  XKeyboardControl control{};
  control.auto_repeat_mode = AutoRepeatModeOn;
  // The mask marks only the mode as set and names no key, so repeating is turned on for the whole
  // keyboard.
  XChangeKeyboardControl(connection, KBAutoRepeatMode, &control);
  bool repeats = XkbSetAutoRepeatRate(connection, XkbUseCoreKbd, delay_ms, interval_ms);
  XSync(connection, False);
  XKeyboardState state{};
  XGetKeyboardControl(connection, &state);
  unsigned delay = 0;
  unsigned interval = 0;
  repeats = repeats && state.global_auto_repeat == AutoRepeatModeOn &&
            XkbGetAutoRepeatRate(connection, XkbUseCoreKbd, &delay, &interval) && delay == delay_ms &&
            interval == interval_ms;
  XCloseDisplay(connection);
  return repeats;
}

namespace {

// Both title lookups come here and differ only in the test they pass in; a window of width 0 never
// counts.
std::optional<std::pair<int, int>> position_of_first(const std::string& display,
                                                     const std::function<bool(const std::string&)>& matches) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return std::nullopt;
  std::optional<std::pair<int, int>> found;
  for (const TopLevel& top : top_levels(connection))
    if (matches(top.name) && top.width > 0) found = std::pair{top.x, top.y};
  XCloseDisplay(connection);
  return found;
}

}  // namespace

std::optional<std::pair<int, int>> window_position(const std::string& display, const std::string& title) {
  return position_of_first(display, [&](const std::string& name) { return name == title; });
}

std::optional<std::pair<int, int>> window_position_by_title_end(const std::string& display,
                                                                const std::string& suffix) {
  return position_of_first(display, [&](const std::string& name) { return name.ends_with(suffix); });
}

std::vector<std::uint8_t> screen_area_rgb(const std::string& display, int x, int y, int width, int height) {
  // Checked before the casts to unsigned, where a width of -1 would become 4294967295.
  if (x < 0 || y < 0 || width <= 0 || height <= 0) return {};
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return {};
  XImage* image = XGetImage(connection, DefaultRootWindow(connection), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  std::vector<std::uint8_t> area;
  if (image) {
    area.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column) {
        // Read in place where the pixels are 32-bit words (the usual case), through Xlib otherwise.
        const unsigned long p =
            image->bits_per_pixel == 32
                ? reinterpret_cast<const std::uint32_t*>(image->data + row * image->bytes_per_line)[column]
                : XGetPixel(image, column, row);
        // The shifts expect red in bits 16 to 23, green in 8 to 15 and blue lowest: 0xc026d3 gives
        // 0xc0, 0x26, 0xd3.
        area.push_back(static_cast<std::uint8_t>((p & image->red_mask) >> 16));
        area.push_back(static_cast<std::uint8_t>((p & image->green_mask) >> 8));
        area.push_back(static_cast<std::uint8_t>(p & image->blue_mask));
      }
    XDestroyImage(image);
  }
  XCloseDisplay(connection);
  return area;
}

}  // namespace velmorin::e2e
